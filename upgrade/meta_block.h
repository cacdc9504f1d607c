#pragma once
// The 27-byte meta block between the start and end markers (the enter-bootloader guard words). HEX
// images store it little-endian with minor before major; BIN images big-endian, major first, and with
// the two bytes of each marker pair exchanged.
#include "upgrade/hex_info.h"

#include <QStringList>

namespace hvn {

constexpr int MetaBlockSize = 27;

// Index of the record in which the start marker completes, or -1 when no end marker completes in one of
// the four records after it.
int FindMetaBlock(const HexRecords &records);
// The same for the BIN form; the end marker may complete in the start marker's own record.
int FindMetaBlockSwapped(const HexRecords &records);

// Decodes the block that ends right before the last end marker within records index to index + 4;
// false when there is no end marker there or fewer than 27 bytes stand before it.
bool DecodeMetaBlock(const HexRecords &records, int index, HexInfo &meta);
bool DecodeMetaBlockSwapped(const HexRecords &records, int index, HexInfo &meta);

// The controls that show the meta block, in the order the texts below come.
constexpr const char *MetaTextLabels[] = {
    "L_METAVERSION", "L_PRODUCTID", "L_PROCESSOR", "L_HVERSION", "L_SVERSION",    "L_STARTADDR", "L_STOPADDR",
    "L_ERASESIZE",   "L_FILLVALUE", "L_CHECKSUM",  "L_BAUDRATE", "L_PROGRAMSIZE", "Combo_Delay"};

// The texts the page shows, in the order of MetaTextLabels.
QStringList MetaBlockTexts(const HexInfo &meta);
// The dump written to the communication log after a decode: a banner, then one line per field.
QStringList MetaBlockDump(const HexInfo &meta);

} // namespace hvn
