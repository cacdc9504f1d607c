/*
 * Tests the option file's reader, writer and the two functions that move settings between named
 * child widgets and a MonitorSettings value. Reads start from in-memory text through
 * IniFile::fromBytes, so no file is touched. The writer checks look at section order, key order,
 * the keys it keeps from the file and the total key count. The control checks build a bare widget
 * tree whose object names the apply and gather functions look up.
 */
#include "layout/option_file.h"
#include "platform/inifile.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

MonitorSettings read(const QByteArray &text) {
    MonitorSettings s;
    // Start from non-default values so a missing key shows what the reader puts there.
    s.Options.ReactiveSign = 7;
    s.TemperCaptions.fill("before");
    // Each row gets the marker {"1", 2, "3"}, so the first test's empty Addr, empty Value and Type
    // 0 prove that the reader also resets rows with no keys.
    for (UserPollRow &r : s.PollRows)
        r = UserPollRow{"1", 2, "3"};
    ReadMonitorSettings(IniFile::fromBytes(text), s);
    return s;
}

// Key lines of one section, in file order.
QStringList keysOf(const QByteArray &bytes, const QString &section) {
    // Gives the key names in file order, so the list comparisons below check order as well as
    // content.
    return IniFile::fromBytes(bytes).keys(section);
}

} // namespace

// A rate of 0 ends up as 10, and every other option, caption and row ends up at its zero or empty
// value.
TEST(OptionFile, FileWithOnlyARateOfZeroLoadsTheDefaults) {
    const MonitorSettings s = read("[reclosureTime]\r\nRate=0\r\n");
    EXPECT_EQ(s.Options.ReclosureTimeRate, 10);
    const MonitorOptionValues &o = s.Options;
    for (int v : {o.ReactiveSign, o.CosPhiSet, o.InverterState, o.JapanUserSettingMode, o.VacProtectMode,
                  o.ShowAcMode, o.ShowAcTitle, o.ShowGsFacMode, o.ShowQofUMode, o.ReactivePowerMode,
                  o.VersionShowDateCode, o.FanFailOption, int(o.ConstVoltShown), int(o.ActiveSlopeShown),
                  int(o.LanguageSelectShown), int(o.WritePermissionLocked)})
        EXPECT_EQ(v, 0);
    for (const QString &c : s.TemperCaptions)
        EXPECT_TRUE(c.isEmpty());
    for (const UserPollRow &r : s.PollRows) {
        EXPECT_TRUE(r.Addr.isEmpty());
        EXPECT_EQ(r.Type, 0); // "Coil"
        EXPECT_TRUE(r.Value.isEmpty());
    }
}

// The cases use bare "\n" line ends. "Permission=5" and "show=-3" read as 1, so any nonzero number
// counts as set, while "show=abc" reads as 0. The "[write]"/"showacmode" case shows that section
// and key names match without regard to case.
TEST(OptionFile, NumbersAndFlagsReadAsTheFileHoldsThem) {
    struct Case {
        const char *Text;
        std::function<int(const MonitorOptionValues &)> Field;
        int Expected;
    };
    const Case cases[] = {
        {"[reclosureTime]\nRate=100\n", [](auto &o) { return o.ReclosureTimeRate; }, 100},
        {"[Reactive]\nSign=1\n", [](auto &o) { return o.ReactiveSign; }, 1},
        {"[Reactive]\nCosPhiSet=1\n", [](auto &o) { return o.CosPhiSet; }, 1},
        {"[Write]\nPermission=5\n", [](auto &o) { return int(o.WritePermissionLocked); }, 1},
        {"[ConstVlot]\nshow=abc\n", [](auto &o) { return int(o.ConstVoltShown); }, 0},
        {"[ConstVlot]\nshow=-3\n", [](auto &o) { return int(o.ConstVoltShown); }, 1},
        {"[VacProtect]\nset=4\n", [](auto &o) { return o.VacProtectMode; }, 4},
        {"[JapanUserSettingMode]\nMode=10\n", [](auto &o) { return o.JapanUserSettingMode; }, 10},
        {"[write]\nshowacmode=2\n", [](auto &o) { return o.ShowAcMode; }, 2},
        {"[Write]\nFanFailOption=1\n", [](auto &o) { return o.FanFailOption; }, 1},
    };
    // A failure prints the case's text, which names the key under test.
    for (const Case &c : cases)
        EXPECT_EQ(c.Field(read(c.Text).Options), c.Expected) << c.Text;
}

// Row i's key suffix is i/10 followed by i%10+1: row 0 gives "0"+"1" = "01", row 9 gives "0"+"10"
// = "010", row 39 gives "3"+"10" = "310". Rows 0 to 9 sit in Poll01 and rows 10 to 19 in Poll02.
TEST(OptionFile, RowKeysAndCaptionKeysAreReadLetterForLetter) {
    const MonitorSettings s = read("[Poll01]\nAddr010=33001\nAddr10=1\nType010=2\nValue010=7\n"
                                   "[Poll02]\nAddr11=40001\nType11=9\n"
                                   "[Temperature]\nLabel1=Ambient\nLabel21=Wrong\nLabe21=THS_R\n");
    // Addr10 looks close to row 9's key but is a different key, so only Addr010 reaches the row.
    EXPECT_EQ(s.PollRows[9].Addr, "33001");
    EXPECT_EQ(s.PollRows[9].Type, 2);
    EXPECT_EQ(s.PollRows[9].Value, "7");
    EXPECT_EQ(s.PollRows[10].Addr, "40001");
    // A type past the combo's items is still read as stored.
    EXPECT_EQ(s.PollRows[10].Type, 9); // the window shows no selection for it
    EXPECT_EQ(s.TemperCaptions[0], "Ambient");
    // The fifth caption comes from the key spelled Labe21; the key Label21 is ignored.
    EXPECT_EQ(s.TemperCaptions[4], "THS_R");
    EXPECT_EQ(UserPollRowKey(0), "01");
    EXPECT_EQ(UserPollRowKey(9), "010");
    EXPECT_EQ(UserPollRowKey(10), "11");
    EXPECT_EQ(UserPollRowKey(39), "310");
}

// The file already holds an unknown section (Mine) and an unknown key (Own) in Write, and the
// writer must keep both.
TEST(OptionFile, WriterPutsTheKeysInFileOrderAndKeepsUnknownOnes) {
    IniFile ini = IniFile::fromBytes("[Mine]\r\nKeep=1\r\n[Write]\r\nOwn=x\r\nPermission=0\r\n");
    MonitorSettings s;
    s.Options.ReactiveSign = 1;
    s.Options.CosPhiSet = 1;
    s.Options.WritePermissionLocked = 1;
    s.PollRows[9] = UserPollRow{"33001", -1, ""};
    s.TemperCaptions[7] = "TAMB";
    WriteMonitorSettings(ini, s);
    const QByteArray bytes = ini.toBytes();

    // Sections already in the file keep their places, and the writer appends the rest. Forty rows
    // need four Poll sections.
    EXPECT_EQ(IniFile::fromBytes(bytes).sections(),
              QStringList({"Mine", "Write", "Temperature", "reclosureTime", "Reactive", "Inverter",
                           "ConstVlot", "JapanUserSettingMode", "VacProtect", "ActiveSlope", "Language",
                           "Poll01", "Poll02", "Poll03", "Poll04"}));
    EXPECT_EQ(keysOf(bytes, "Mine"), QStringList({"Keep"}));
    EXPECT_EQ(keysOf(bytes, "Write"),
              QStringList({"Own", "Permission", "ShowAcMode", "ShowAcTitle", "ShowGsFacMode", "ShowQofUMode",
                           "ReactivePowerMode", "VersionShowDateCode", "FanFailOption"}));
    EXPECT_EQ(keysOf(bytes, "Temperature"),
              QStringList({"Label1", "Label2", "Label3", "Label4", "Labe21", "Labe22", "Labe23", "Labe24"}));
    // Poll02 holds every Addr key of rows 10 to 19 first, then every Type key, then every Value
    // key.
    QStringList poll02;
    for (const char *kind : {"Addr", "Type", "Value"})
        for (const char *key : {"11", "12", "13", "14", "15", "16", "17", "18", "19", "110"})
            poll02 << QString::fromLatin1(kind) + QString::fromLatin1(key);
    EXPECT_EQ(keysOf(bytes, "Poll02"), poll02);

    int keys = 0;
    for (const QString &section : IniFile::fromBytes(bytes).sections())
        keys += keysOf(bytes, section).size();
    // 145 written keys: 4 Poll sections × 10 rows × 3 kinds = 120, plus 8 captions, 8 Write keys
    // and 9 in the other eight sections. The 2 extra keys are Keep and Own.
    EXPECT_EQ(keys, 145 + 2);

    const IniFile back = IniFile::fromBytes(bytes);
    EXPECT_EQ(back.readString("Reactive", "Sign"), "1");
    EXPECT_EQ(back.readString("Reactive", "CosPhiSet"), "1");
    // The flag is written as 1 over the file's Permission=0.
    EXPECT_EQ(back.readString("Write", "Permission"), "1");
    EXPECT_EQ(back.readString("Poll01", "Type010"), "-1");
    EXPECT_EQ(back.readString("Poll01", "Addr010"), "33001");
    // Caption index 7 is written under Labe24.
    EXPECT_EQ(back.readString("Temperature", "Labe24"), "TAMB");
}

// Control names carry the same suffixes as the file keys: Label_TemperTitle24 holds caption 7, and
// the controls ending in 010 hold row 9.
TEST(OptionFile, ControlsTakeAndGiveCaptionsAndRows) {
    QWidget root;
    auto *caption = new QLabel("T_AMB", &root);
    caption->setObjectName("Label_TemperTitle24");
    auto *addr = new QLineEdit(&root);
    addr->setObjectName("Edit_PollAddr010");
    auto *type = new QComboBox(&root);
    type->setObjectName("Combo_PollType010");
    type->addItems({"Coil", "IR", "HR"});
    auto *value = new QLineEdit(&root);
    value->setObjectName("Edit_PollVal010");

    MonitorSettings s;
    s.TemperCaptions[7] = "TAMB";
    s.PollRows[9] = UserPollRow{"33001", 2, "5"};
    ApplyMonitorSettingsToControls(&root, s);
    EXPECT_EQ(caption->text(), "TAMB");
    EXPECT_EQ(addr->text(), "33001");
    EXPECT_EQ(type->currentIndex(), 2);
    EXPECT_EQ(value->text(), "5");

    s.PollRows[9].Type = 3;
    ApplyMonitorSettingsToControls(&root, s);
    // Type 3 is past the combo's last index (2), so the combo is left with no selection.
    EXPECT_EQ(type->currentIndex(), -1);

    // Controls that exist give their state; rows without controls keep the loaded values.
    MonitorSettings gathered;
    // Row 0 has no controls under root, so gathering must leave this value alone.
    gathered.PollRows[0] = UserPollRow{"kept", 1, "kept"};
    addr->setText("40010");
    GatherMonitorSettingsFromControls(&root, gathered);
    EXPECT_EQ(gathered.PollRows[9].Addr, "40010");
    // The combo still has no selection, and its index of -1 is gathered as the type.
    EXPECT_EQ(gathered.PollRows[9].Type, -1);
    EXPECT_EQ(gathered.PollRows[0].Addr, "kept");
    // The label still shows the text the earlier apply put there.
    EXPECT_EQ(gathered.TemperCaptions[7], "TAMB");
}
