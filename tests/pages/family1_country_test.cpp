// The country list file: pieces of 99 bytes, line feeds kept in the entries, "END" and the two-character
// rule, the encoding chosen once per file, and a new load that leaves nothing of the file before.
#include "link/text_tables.h"
#include "pages/family1/country_list.h"
#include "tests/pages/family1_fixture.h"

#include <QTemporaryDir>

namespace hvn {
namespace {

// Codes are entry indexes in the file, so an empty line or a one-character line uses an entry
// without being offered; "\r\n" ends are kept as "\n".
TEST(CountryTableTest, PiecesEntriesAndOfferedNames) {
    const QByteArray long120 = QByteArray(120, 'x');
    const QByteArray exact99 = QByteArray(99, 'y');
    const struct {
        const char *What;
        QByteArray File;
        QStringList Items;
        std::vector<int> Codes; // of the items, in order
        std::vector<std::pair<int, QString>> Entries;
    } cases[] = {
        {"END without line end ends the list",
         "Default\r\n\r\nGermany\r\nEND",
         {"Default", "Germany"},
         {0, 2},
         {{1, "\n"}, {2, "Germany\n"}, {3, "END"}}},
        {"END with a line end is a name",
         "Default\n\nGermany\nEND\n",
         {"Default", "Germany", "END"},
         {0, 2, 3},
         {}},
        {"a 120-byte line takes two entries",
         "A\nB\nC\n" + long120 + "\nNext\n",
         {"A", "B", "C", QString(99, 'x'), QString(21, 'x'), "Next"},
         {0, 1, 2, 3, 4, 5},
         {{0, "A\n"}, {4, QString(21, 'x') + "\n"}, {5, "Next\n"}}},
        {"a line of exactly 99 bytes: its line end is the next entry",
         exact99 + "\nNext\n",
         {QString(99, 'y'), "Next"},
         {0, 2},
         {{1, "\n"}, {2, "Next\n"}}},
        {"a one-character name is not offered", "Ab\nC", {"Ab"}, {0}, {{1, "C"}}},
        {"Latin-1 when the file is not UTF-8",
         "Espa\xf1"
         "a\n",
         {QString::fromUtf8("España")},
         {0},
         {}},
        {"UTF-8 when the whole file is",
         "Espa\xc3\xb1"
         "a\n",
         {QString::fromUtf8("España")},
         {0},
         {}},
    };
    for (const auto &c : cases) {
        CountryTable t;
        t.loadBytes(c.File);
        EXPECT_TRUE(t.fileInUse()) << c.What;
        EXPECT_EQ(t.items(0), c.Items) << c.What;
        for (std::size_t k = 0; k < c.Codes.size(); ++k)
            EXPECT_EQ(t.codeOfItem(static_cast<int>(k), 0), c.Codes[k]) << c.What << " item " << k;
        for (const auto &[i, e] : c.Entries)
            EXPECT_EQ(t.entry(i), e) << c.What << " entry " << i;
    }
}

TEST(CountryTableTest, AShorterFileLeavesNoCodesOfTheLongerOne) {
    CountryTable t;
    t.loadBytes("A1\nB1\nC1\nD1\n");
    t.loadBytes("X1\nEND");
    // The second load replaces the first entirely: its two entries are all that remain, and item 1
    // no longer exists, so its code is -1.
    EXPECT_EQ(t.items(0), QStringList{"X1"});
    EXPECT_EQ(t.entry(2), QString());
    EXPECT_EQ(t.lineIndex().size(), 2u);
    EXPECT_EQ(t.codeOfItem(1, 0), -1);
}

TEST(CountryTableTest, NoneOrNoFileUsesTheBuiltInListOfTheDeviceType) {
    QTemporaryDir empty;
    // Both a file of exactly "NONE" and a folder without a list fall back to the built-in lists.
    for (const QByteArray &file : {QByteArray("NONE"), QByteArray()}) {
        CountryTable t;
        if (file.isEmpty())
            t.load(empty.path());
        else
            t.loadBytes(file);
        EXPECT_FALSE(t.fileInUse());
        // Device type 0 takes built-in list 1 and SecondCountryListDeviceType takes list 2, the
        // mapping list computes on the next line.
        for (const std::uint32_t type : {0u, SecondCountryListDeviceType}) {
            const int list = type == 0 ? 1 : 2;
            const QStringList items = t.items(type);
            ASSERT_FALSE(items.isEmpty());
            EXPECT_EQ(t.codeOfItem(0, type), CountryCodeList(list)[0]);
            EXPECT_EQ(items[0], CountryNameList(list).value(CountryCodeList(list)[0]));
            EXPECT_EQ(t.nameOfCode(300, type), BuiltInCountryName(list, 0));
        }
    }
    CountryTable withLineEnd;
    withLineEnd.loadBytes("NONE\n");
    // With a line end, "NONE" is no longer the marker and is read as a list file.
    EXPECT_TRUE(withLineEnd.fileInUse());
}

TEST_F(ConfigPageTest, CountryChoiceWritesTheLineNumberOfTheName) {
    CountryTable t;
    QTemporaryDir dir;
    QFile f(dir.path() + "/CountryList.VIZ");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Default\n\nGermany\nEND");
    f.close();
    page->LoadCountryList(dir.path());
    page->CountryListInit();
    auto *combo = root.findChild<QComboBox *>(QStringLiteral("Combo_Country"));
    ASSERT_EQ(combo->count(), 2);
    // No country is selected until the user picks one.
    EXPECT_EQ(combo->currentIndex(), -1);
    emit combo->activated(1);
    // Item 1 is Germany, so the queued value is its entry index 2, not the combo index; register
    // 797 receives it.
    EXPECT_EQ(bus.PendingCommand.Address, 797);
    EXPECT_EQ(bus.PendingCommand.Value, 2);
    EXPECT_EQ(colour(QStringLiteral("Label_Country")), ValueColour::Red);

    // A missing folder drops the file list, and with the device type set, the builtin list 2 is
    // used for the next init.
    page->LoadCountryList(dir.path() + "/missing");
    bus.DeviceTypeById[1] = SecondCountryListDeviceType;
    page->CountryListInit();
    emit combo->activated(0);
    EXPECT_EQ(bus.PendingCommand.Value, CountryCodeList(2)[0]);
}

} // namespace
} // namespace hvn
