/*
 * Moves a monitor mode's option file between an ini file, a MonitorSettings value and the main
 * window's controls. ReadMonitorSettings and WriteMonitorSettings convert between IniFile keys and
 * the struct. ApplyMonitorSettingsToControls and GatherMonitorSettingsFromControls convert between
 * the struct and controls found by object name. Captions and poll rows live in both places, while
 * display options pass only between file and struct. A save should start from a struct that was
 * already read, so values of controls the window lacks are written back unchanged.
 */
#include "layout/option_file.h"

#include "layout/controls.h"
#include "link/convert.h"
#include "platform/inifile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

namespace hvn {

namespace {

// Object names of the caption labels. Entry i here and entry i of CaptionKeys belong to the same
// caption; entries 0 to 3 and 4 to 7 form the two groups that Pop_Click fills as group * 4 + i.
const std::array<const char *, TemperCaptionCount> CaptionLabels = {
    "Label_TemperTitle11", "Label_TemperTitle12", "Label_TemperTitle13", "Label_TemperTitle14",
    "Label_TemperTitle21", "Label_TemperTitle22", "Label_TemperTitle23", "Label_TemperTitle24"};

// Keys under "Temperature", spelled exactly as existing files hold them; a changed spelling would
// read empty captions from those files.
const std::array<const char *, TemperCaptionCount> CaptionKeys = {"Label1", "Label2", "Label3", "Label4",
                                                                  "Labe21", "Labe22", "Labe23", "Labe24"};

// Ten rows per section: indexes 0 to 9 give "Poll01", 10 to 19 give "Poll02", and 39, the last
// row, gives "Poll04".
QString pollSection(int index) {
    return QStringLiteral("Poll0%1").arg(index / 10 + 1);
}

// A missing key reaches SafeStrToInt as the empty text, so SafeStrToInt decides what an absent
// number reads as.
std::int32_t readNumber(const IniFile &ini, const char *section, const char *key) {
    return SafeStrToInt(ini.readString(QString::fromLatin1(section), QString::fromLatin1(key), QString()));
}

// Any nonzero number, such as 2 or -1, reads as 1, so flags written back are 0 or 1.
std::uint8_t readFlag(const IniFile &ini, const char *section, const char *key) {
    return readNumber(ini, section, key) != 0 ? 1 : 0;
}

} // namespace

// Group digit, then row number: index 0 gives "01", 9 gives "010", 10 gives "11" and 39 gives
// "310".
QString UserPollRowKey(int index) {
    return QString::number(index / 10) + QString::number(index % 10 + 1);
}

const std::array<const char *, TemperCaptionCount> &TemperCaptionLabels() {
    return CaptionLabels;
}

void ReadMonitorSettings(const IniFile &ini, MonitorSettings &out) {
    for (int i = 0; i < UserPollRowCount; ++i) {
        const QString section = pollSection(i);
        const QString key = UserPollRowKey(i);
        UserPollRow &row = out.PollRows[i];
        row.Addr = ini.readString(section, "Addr" + key, QString());
        row.Type = SafeStrToInt(ini.readString(section, "Type" + key, QString()));
        row.Value = ini.readString(section, "Value" + key, QString());
    }
    MonitorOptionValues &o = out.Options;
    o.ReclosureTimeRate = readNumber(ini, "reclosureTime", "Rate");
    // A rate that reads as 0, including a key written as 0, becomes 10, so the rate is never 0
    // after a read.
    if (o.ReclosureTimeRate == 0)
        o.ReclosureTimeRate = 10;
    o.ReactiveSign = readNumber(ini, "Reactive", "Sign");
    o.CosPhiSet = readNumber(ini, "Reactive", "CosPhiSet");
    o.InverterState = readNumber(ini, "Inverter", "State");
    for (int i = 0; i < TemperCaptionCount; ++i)
        out.TemperCaptions[i] = ini.readString("Temperature", QString::fromLatin1(CaptionKeys[i]), QString());
    o.ConstVoltShown = readFlag(ini, "ConstVlot", "show");
    o.JapanUserSettingMode = readNumber(ini, "JapanUserSettingMode", "Mode");
    o.VacProtectMode = readNumber(ini, "VacProtect", "set");
    o.ActiveSlopeShown = readFlag(ini, "ActiveSlope", "show");
    o.LanguageSelectShown = readFlag(ini, "Language", "Select");
    o.WritePermissionLocked = readFlag(ini, "Write", "Permission");
    o.ShowAcMode = readNumber(ini, "Write", "ShowAcMode");
    o.ShowAcTitle = readNumber(ini, "Write", "ShowAcTitle");
    o.ShowGsFacMode = readNumber(ini, "Write", "ShowGsFacMode");
    o.ShowQofUMode = readNumber(ini, "Write", "ShowQofUMode");
    o.ReactivePowerMode = readNumber(ini, "Write", "ReactivePowerMode");
    o.VersionShowDateCode = readNumber(ini, "Write", "VersionShowDateCode");
    o.FanFailOption = readNumber(ini, "Write", "FanFailOption");
}

void WriteMonitorSettings(IniFile &ini, const MonitorSettings &in) {
    for (int i = 0; i < TemperCaptionCount; ++i)
        ini.writeString("Temperature", QString::fromLatin1(CaptionKeys[i]), in.TemperCaptions[i]);
    const MonitorOptionValues &o = in.Options;
    ini.writeInt("reclosureTime", "Rate", o.ReclosureTimeRate);
    ini.writeInt("Reactive", "Sign", o.ReactiveSign);
    ini.writeInt("Reactive", "CosPhiSet", o.CosPhiSet);
    ini.writeInt("Inverter", "State", o.InverterState);
    ini.writeInt("ConstVlot", "show", o.ConstVoltShown);
    ini.writeInt("JapanUserSettingMode", "Mode", o.JapanUserSettingMode);
    ini.writeInt("VacProtect", "set", o.VacProtectMode);
    ini.writeInt("ActiveSlope", "show", o.ActiveSlopeShown);
    ini.writeInt("Language", "Select", o.LanguageSelectShown);
    ini.writeInt("Write", "Permission", o.WritePermissionLocked);
    ini.writeInt("Write", "ShowAcMode", o.ShowAcMode);
    ini.writeInt("Write", "ShowAcTitle", o.ShowAcTitle);
    ini.writeInt("Write", "ShowGsFacMode", o.ShowGsFacMode);
    ini.writeInt("Write", "ShowQofUMode", o.ShowQofUMode);
    ini.writeInt("Write", "ReactivePowerMode", o.ReactivePowerMode);
    ini.writeInt("Write", "VersionShowDateCode", o.VersionShowDateCode);
    ini.writeInt("Write", "FanFailOption", o.FanFailOption);
    // In each group section, the ten Addr keys come first, then the ten Type keys, then the ten
    // Value keys. With the eight captions and seventeen options, that makes the 145 keys. Type is
    // written as a number, so a row with no selection is stored as -1.
    for (int panel = 0; panel < 4; ++panel) {
        const QString section = pollSection(panel * 10);
        for (int r = 0; r < 10; ++r)
            ini.writeString(section, "Addr" + UserPollRowKey(panel * 10 + r),
                            in.PollRows[panel * 10 + r].Addr);
        for (int r = 0; r < 10; ++r)
            ini.writeInt(section, "Type" + UserPollRowKey(panel * 10 + r), in.PollRows[panel * 10 + r].Type);
        for (int r = 0; r < 10; ++r)
            ini.writeString(section, "Value" + UserPollRowKey(panel * 10 + r),
                            in.PollRows[panel * 10 + r].Value);
    }
}

void ApplyMonitorSettingsToControls(QWidget *root, const MonitorSettings &in) {
    for (int i = 0; i < TemperCaptionCount; ++i)
        SetControlCaption(root, QString::fromLatin1(CaptionLabels[i]), in.TemperCaptions[i]);
    for (int i = 0; i < UserPollRowCount; ++i) {
        const QString key = UserPollRowKey(i);
        const UserPollRow &row = in.PollRows[i];
        // findChild searches all descendants of root by name; for example, row index 12 looks for
        // "Edit_PollAddr13".
        if (auto *addr = root->findChild<QLineEdit *>("Edit_PollAddr" + key))
            addr->setText(row.Addr);
        if (auto *type = root->findChild<QComboBox *>("Combo_PollType" + key)) {
            // A position the box does not have leaves it without a selection; setting it is no user choice.
            const QSignalBlocker blocker(type);
            type->setCurrentIndex(row.Type >= 0 && row.Type < type->count() ? row.Type : -1);
        }
        if (auto *value = root->findChild<QLineEdit *>("Edit_PollVal" + key))
            value->setText(row.Value);
    }
}

void GatherMonitorSettingsFromControls(QWidget *root, MonitorSettings &inOut) {
    for (int i = 0; i < TemperCaptionCount; ++i) {
        // A null caption means the label is missing, so the caption already in inOut is kept.
        const QString caption = ControlCaption(root, QString::fromLatin1(CaptionLabels[i]));
        if (!caption.isNull())
            inOut.TemperCaptions[i] = caption;
    }
    for (int i = 0; i < UserPollRowCount; ++i) {
        const QString key = UserPollRowKey(i);
        UserPollRow &row = inOut.PollRows[i];
        if (auto *addr = root->findChild<QLineEdit *>("Edit_PollAddr" + key))
            row.Addr = addr->text();
        // currentIndex is -1 when the box has no selection, and that -1 becomes the row's stored
        // type.
        if (auto *type = root->findChild<QComboBox *>("Combo_PollType" + key))
            row.Type = type->currentIndex();
        if (auto *value = root->findChild<QLineEdit *>("Edit_PollVal" + key))
            row.Value = value->text();
    }
}

} // namespace hvn
