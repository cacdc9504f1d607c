#pragma once
// Codes of PendingCommandRecord::Command.

namespace hvn {

// The queued commands the runner knows itself; named sequences and the commands of other folders are
// registered with the window's RegisterCommand.
namespace PendingCommandCode {
constexpr int WriteCoil = 5;
constexpr int WriteRegister = 6;
constexpr int ConstVoltOn = 10;
constexpr int BroadcastCoil = 25;
constexpr int BroadcastRegister = 26;
constexpr int WriteRegisterPair = 36;
constexpr int EnergyReset = 40;
constexpr int ClearCloudRegister = 41;
constexpr int PowerLimit2500 = 42;
constexpr int GridUnlock = 166;
constexpr int WriteLifeEnergy = 300;
constexpr int WriteSerialNumber = 311;
constexpr int SyncClock = 400;
constexpr int EnergyCloneRead = 410;
constexpr int EnergyCloneWrite = 411;
constexpr int DryContactTestOn = 417;
constexpr int DryContactTestOff = 418;
constexpr int SaveGridSettings = 420;
constexpr int ApplyGridSettings = 421;
constexpr int WriteOnSiteRepair = 440;
constexpr int BroadcastMaxPower = 595;
constexpr int ScanIds = 600;
constexpr int ReturnToDefault = 645;
constexpr int SetJapan3PRunStMode = 648;
constexpr int SetC87152TestMode = 675;
constexpr int SwitchToSunSpec = 800;
constexpr int SwitchToNativeProtocol = 801;
constexpr int ExportQuarterLog = 808;
constexpr int StringGainTest = 928;
constexpr int ToggleStringSwitch = 944;
constexpr int GainSelect = 1000;
constexpr int GainCaliVdcLow = 1001;
constexpr int GainCaliIdcLow = 1002;
constexpr int GainCaliPdcLow = 1003;
constexpr int GainCaliVdcHigh = 1005;
constexpr int GainCaliIdcHigh = 1006;
constexpr int GainCaliPdcHigh = 1007;
constexpr int StrCurrentEnableDC12 = 1931;
constexpr int SetMaxApparentPower = 4858;
constexpr int WriteRegisterSingleOnly = 6500;
// Our own: Address's bits under the mask Value2 become those of Value; the device's other bits are kept.
constexpr int MergeRegisterBits = 6510;

// A command for the selected device (not one that walks the device list or chooses its devices itself):
// it is bound, when queued, to the device selected then.
constexpr bool ForSelectedDevice(int code) {
    return code != ScanIds && code != SyncClock && code != SaveGridSettings && code != ApplyGridSettings &&
           code != StringGainTest && code != BroadcastMaxPower && code != BroadcastCoil &&
           code != BroadcastRegister;
}
} // namespace PendingCommandCode

} // namespace hvn
