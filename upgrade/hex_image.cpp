/*
 * Serves the image rows in two ways: ReadGridBlock and FindGridRow read a HexImage for
 * programming, and HexGridModel presents one to a Qt table view, resetting the model whenever the
 * image is replaced or its rows dropped. Row r's bytes, address and numbering all sit at index r -
 * 1 of the image's vectors.
 */
#include "upgrade/hex_image.h"

#include "link/convert.h"

#include <algorithm>

namespace hvn {

void HexImage::clear() {
    Bytes.clear();
    Addresses.clear();
    Numbered.clear();
}

int ReadGridBlock(int r, GridBlock &block, const HexImage &image, int width, std::uint32_t stop) {
    if (r < 1 || r > image.rowCount() || image.Addresses[static_cast<std::size_t>(r - 1)] == 0)
        return 1;
    block.Address = image.Addresses[static_cast<std::size_t>(r - 1)];
    block.NextAddress = 0;
    // Scans forward for the next numbered row. An unnumbered row is skipped, and a row with
    // address 0 ends the scan with NextAddress 0.
    for (int next = r + 1; next <= image.rowCount(); ++next) {
        block.NextAddress = image.Addresses[static_cast<std::size_t>(next - 1)];
        if (image.Numbered[static_cast<std::size_t>(next - 1)] || block.NextAddress == 0)
            break;
        block.NextAddress = 0;
    }
    // A value below Address means no later row was found (NextAddress 0), so stop is used instead;
    // for example, stop 0x0001FFFF becomes 0x00020000.
    if (block.NextAddress < block.Address)
        block.NextAddress = (stop & 1) && stop < 0x80000000u ? stop + 1 : stop;
    const int n = std::clamp(width, 0, static_cast<int>(block.Data.size()));
    // Bytes beyond the image width are zeros: with Width 256, a width of 300 copies 256 bytes and
    // zeroes 44.
    const int fromRow = std::min(n, image.Width);
    std::copy_n(image.row(r), fromRow, block.Data.begin());
    std::fill(block.Data.begin() + fromRow, block.Data.begin() + n, std::uint8_t{0});
    return 0;
}

int FindGridRow(std::uint32_t address, const HexImage &image) {
    // Rows are taken to rise in address. With rows at 0x1000 and 0x1080, address 0x1040 gives row
    // 1 and address 0x0800 gives 0.
    for (int r = 1; r <= image.rowCount(); ++r) {
        const std::uint32_t rowAddress = image.Addresses[static_cast<std::size_t>(r - 1)];
        if (rowAddress == 0)
            return -1;
        if (rowAddress == address)
            return r;
        if (rowAddress > address)
            return r - 1;
    }
    return -1;
}

void HexGridModel::setImage(HexImage image) {
    beginResetModel();
    Image = std::move(image);
    endResetModel();
}

void HexGridModel::clearRows() {
    beginResetModel();
    Image.clear();
    endResetModel();
}

int HexGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Image.rowCount();
}

int HexGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Image.Width + 2;
}

QString HexGridModel::cellText(int r, int column) const {
    if (r < 1 || r > Image.rowCount() || column < 0 || column >= Image.Width + 2)
        return QString();
    const auto i = static_cast<std::size_t>(r - 1);
    if (column == 0)
        return Image.Numbered[i] ? QString::number(r) : QString();
    if (column == 1)
        return HexDigits(Image.Addresses[i], 8);
    return HexDigits(Image.row(r)[column - 2], 2);
}

QVariant HexGridModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    // View rows count from 0, image rows from 1.
    return cellText(index.row() + 1, index.column());
}

QVariant HexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    if (section == 1)
        return QStringLiteral("Address");
    if (section >= 2 && section <= 257)
        return QString::number(section - 1);
    return QString();
}

} // namespace hvn
