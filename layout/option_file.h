#pragma once
// The option file of a monitor mode ("MonitorSet" + extension in the mode folder): the display options,
// the eight temperature captions and the 40 user polling rows.
#include "panels/device_state.h"

#include <QString>
#include <array>

class QWidget;

namespace hvn {

// One extension for every configuration file.
constexpr const char *ConfigFileExtension = ".VIZ";

class IniFile;

// One user polling row: register number and value as typed, the kind's item index (0 "Coil", 1 "IR",
// 2 "HR", -1 none).
struct UserPollRow {
    QString Addr;
    std::int32_t Type = 0;
    QString Value;
};

constexpr int UserPollRowCount = 40;
constexpr int TemperCaptionCount = 8;

struct MonitorSettings {
    MonitorOptionValues Options;
    std::array<QString, TemperCaptionCount> TemperCaptions;
    std::array<UserPollRow, UserPollRowCount> PollRows;
};

// Row key of row r (1..10) of panel g + 1 (g 0..3): "01".."09", "010", "11".."110", ...
QString UserPollRowKey(int index);
// Labels of the eight captions, in file order.
const std::array<const char *, TemperCaptionCount> &TemperCaptionLabels();

// Every key read with the empty text as default: numbers through SafeStrToInt, the rate 0 turned into 10,
// flags 1 for any number but 0, captions and row texts as stored.
void ReadMonitorSettings(const IniFile &ini, MonitorSettings &out);
// The 145 keys in the order of the file.
void WriteMonitorSettings(IniFile &ini, const MonitorSettings &in);

// The captions and rows into the window's controls; missing controls are skipped.
void ApplyMonitorSettingsToControls(QWidget *root, const MonitorSettings &in);
// The captions and rows as the window's controls show them; values of missing controls stay as they are.
void GatherMonitorSettingsFromControls(QWidget *root, MonitorSettings &inOut);

} // namespace hvn
