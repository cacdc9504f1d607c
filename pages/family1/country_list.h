#pragma once
// The grid-code names of the country panel: a mode's country list file, or one of the two built-in lists
// chosen by the selected device's type. The file's line number of a name is the country code it writes.
#include "link/device_words.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace hvn {

constexpr int CountryTableSize = 512;
constexpr int CountryPieceBytes = 99;

class CountryTable {
public:
    // Reads folder/CountryList.VIZ; a folder without one marks entry 0 "NONE" (the built-in lists apply).
    void load(const QString &folder);
    // The file's bytes: pieces of at most 99 bytes up to and with each line end (CRLF kept as one line
    // feed), UTF-8 when the whole file is valid UTF-8, else Latin-1. What an earlier file left is cleared.
    void loadBytes(const QByteArray &bytes);

    // The file table is in use unless its entry 0 is exactly "NONE" (an empty table counts as in use).
    bool fileInUse() const { return Entries.value(0) != QLatin1String("NONE"); }
    // Entry i as read, with its line feed; empty past the file.
    QString entry(int i) const { return Entries.value(i); }
    const std::vector<int> &lineIndex() const { return LineIndex; }

    // The names the drop-down list offers for a device type, without their line feeds.
    QStringList items(std::uint32_t deviceType) const;
    // The code that item k of the drop-down list writes; -1 when there is no such item.
    int codeOfItem(int k, std::uint32_t deviceType) const;
    // What the value label shows for a device's code (codes above 255 show entry 0).
    QString nameOfCode(int code, std::uint32_t deviceType) const;

private:
    QStringList Entries;
    std::vector<int> LineIndex;
};

// The text shown for an entry: without its line feed.
QString ShownCountryText(const QString &entry);
// The list of the built-in pair a device type selects (1 or 2).
int BuiltInCountryListOf(std::uint32_t deviceType);

} // namespace hvn
