/*
 * Checks BuildDeviceList, which turns a table of found IDs and a table of baud codes into a
 * compact ascending device list. It also checks EnsureFolder, which creates a folder only when its
 * parent exists and returns 0 either way.
 */
#include "link/device_list.h"
#include "link/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace hvn;

TEST(BuildDeviceList, ListsFoundIdsInAscendingOrderWithTheirBaudCodes) {
    const struct {
        std::vector<std::pair<int, int>> found; // slave ID, FoundIds entry
        std::vector<int> ids;
    } cases[] = {
        {{}, {}},
        {{{7, 7}, {3, 3}}, {3, 7}},
        {{{5, 6}, {9, 9}}, {9}},       // an entry that does not hold its own ID is no device
        {{{0, 0}, {254, 254}}, {254}}, // ID 0 is never listed
        {{{1, 1}, {253, 253}, {254, 254}}, {1, 253, 254}},
    };
    // An entry counts only where found[id] == id and id is not 0. Each listed ID carries
    // bauds[id], set here to id % 4, so the expected codes follow from the IDs.
    for (const auto &c : cases) {
        IdTable found{};
        IdTable bauds{};
        for (const auto &[id, entry] : c.found) {
            found[static_cast<std::size_t>(id)] = entry;
            bauds[static_cast<std::size_t>(id)] = id % 4;
        }
        DeviceList list;
        // A junk Count shows that the builder overwrites the count rather than adding to it.
        list.Count = 99;
        EXPECT_EQ(BuildDeviceList(list, found, bauds), 0);
        ASSERT_EQ(list.Count, static_cast<int>(c.ids.size()));
        for (int k = 0; k < list.Count; ++k) {
            EXPECT_EQ(list.Ids[static_cast<std::size_t>(k)], c.ids[static_cast<std::size_t>(k)]);
            EXPECT_EQ(list.BaudCodes[static_cast<std::size_t>(k)], c.ids[static_cast<std::size_t>(k)] % 4);
        }
    }
}

TEST(BuildDeviceList, HoldsAll254Ids) {
    IdTable found{};
    IdTable bauds{};
    // Every ID from 0 to 254 holds itself, so all but ID 0 are listed: 254 entries, with 1 first
    // and 254 last.
    for (int id = 0; id < 255; ++id)
        found[static_cast<std::size_t>(id)] = id;
    DeviceList list;
    BuildDeviceList(list, found, bauds);
    EXPECT_EQ(list.Count, 254);
    EXPECT_EQ(list.Ids[0], 1);
    EXPECT_EQ(list.Ids[253], 254);
}

TEST(EnsureFolder, CreatesOneMissingLevelAndReportsNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dataLog = tmp.filePath(QStringLiteral("DataLog"));
    EXPECT_EQ(EnsureFolder(dataLog), 0);
    EXPECT_TRUE(QFileInfo(dataLog).isDir());
    EXPECT_EQ(EnsureFolder(dataLog), 0);
    EXPECT_TRUE(QFileInfo(dataLog).isDir());

    // Two levels are missing here, and EnsureFolder still returns 0 but creates neither of them.
    const QString deep = tmp.filePath(QStringLiteral("missing/ConfigLog"));
    EXPECT_EQ(EnsureFolder(deep), 0);
    EXPECT_FALSE(QFileInfo::exists(deep));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("missing"))));
}
