#pragma once
// The firmware image as the bootloader procedures send it: rows of Width bytes, each with its start
// address, numbered unless left out of programming mode 0x20. Grid_HEX shows it through HexGridModel.
// Row numbers are counted from 1, as the grid shows them under its header.
#include <QAbstractTableModel>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace hvn {

struct HexImage {
    int Width = 0;
    std::vector<std::uint8_t> Bytes; // row r (from 1) is Bytes[(r - 1) * Width .. r * Width)
    std::vector<std::uint32_t> Addresses;
    std::vector<std::uint8_t> Numbered;

    int rowCount() const { return static_cast<int>(Addresses.size()); }
    const std::uint8_t *row(int r) const { return Bytes.data() + static_cast<std::size_t>(r - 1) * Width; }
    void clear();
};

// The image grid's row count as the loader leaves it: the header row, the image rows and, after HEX rows, one
// more. Progress is counted against it.
inline int GridRowCount(const HexImage &image, bool bin) {
    return image.rowCount() + (bin ? 1 : 2);
}
// The share of the grid done after row r, (r x 100 + extra) / row count, never above 100.
inline int RowPercent(int row, int extra, int gridRows) {
    return std::min(100, (row * 100 + extra) / gridRows);
}

struct GridBlock {
    std::uint32_t Address = 0;
    std::uint32_t NextAddress = 0;
    std::array<std::uint8_t, 512> Data{};
};

// Fills block from row r: its address, the next numbered row's address (past the last one: stop, made
// even when odd and below 0x80000000) and width bytes (0 past the row's end). 1 when r has no address.
int ReadGridBlock(int r, GridBlock &block, const HexImage &image, int width, std::uint32_t stop);
// The row at address, else the row before the first row above it (0 when that is row 1); -1 when no row
// is at or above it.
int FindGridRow(std::uint32_t address, const HexImage &image);

// Columns: 0 the row number or empty, 1 the address as 8 hex digits, then one per data byte as 2 hex
// digits. The header names column 1 "Address" and columns 2 to 257 "1" to "256".
class HexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const HexImage &image() const { return Image; }
    void setImage(HexImage image);
    // Drops the rows; the column count stays until the next image.
    void clearRows();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int r, int column) const;

private:
    HexImage Image;
};

} // namespace hvn
