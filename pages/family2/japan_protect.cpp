// The protection-mask panel: single bits of 33648 and 33658 written back over the device's word as last
// read or written, and whole-value radios.
#include "pages/family2/japan_fields.h"
#include "pages/family2/japan_page.h"

namespace hvn {

namespace {

// Both registers are read into a cached word, and the bit writers below change one bit of that
// word.
constexpr std::uint16_t MaskRegister = 33648;
constexpr std::uint16_t OptionRegister = 33658;

struct MaskBit {
    std::uint16_t Register;
    std::uint16_t Bit;
    const char *Name; // Radio_<Name>ON / Radio_<Name>OFF
};

// Each entry has an ON and an OFF radio named from Name. For example, JapanL1L2OVR gives
// Radio_JapanL1L2OVRON and Radio_JapanL1L2OVROFF.
const MaskBit MaskBits[] = {
    {MaskRegister, 0x0001, "JapanAntiActive"},    {MaskRegister, 0x0002, "JapanAntiPassive"},
    {MaskRegister, 0x0004, "JapanInherent"},      {MaskRegister, 0x0008, "JapanAdditional"},
    {MaskRegister, 0x0010, "JapanL1L2OVR"},       {MaskRegister, 0x0020, "JapanL1L2UVR"},
    {MaskRegister, 0x0040, "JapanL1L2OFR"},       {MaskRegister, 0x0080, "JapanL1L2UFR"},
    {MaskRegister, 0x0100, "JapanLNOVR"},         {MaskRegister, 0x1000, "OrrinBatteryStandy"},
    {MaskRegister, 0x2000, "OrrinReverseDetect"}, {OptionRegister, 0x0001, "JapanEnaBackToNormalMode"},
    {OptionRegister, 0x0002, "JapanFlicker1_SW"}, {OptionRegister, 0x0004, "JapanFlicker2_SW"},
};

QString radio(const MaskBit &b, bool on) {
    return "Radio_" + QLatin1String(b.Name) + (on ? "ON" : "OFF");
}

// A click writes the register's cached word of the selected device with one bit set or cleared; without a
// cached word nothing is posted.
ControlWriter bitWriter(const MaskBit &b, bool on) {
    // Mask picks the bit and Fixed is its new value. For JapanL1L2OVR on, Mask and Fixed are both
    // 0x0010, so a cached 0x0003 is written as 0x0013. Off gives Fixed 0, which turns a cached
    // 0x0013 back into 0x0003.
    ControlWriter w;
    w.Control = radio(b, on);
    w.On = Trigger::Click;
    w.Command = PendingCommandCode::WriteRegisterSingleOnly;
    w.Address = b.Register;
    w.From = ValueFrom::BitsOfCached;
    w.CacheRegister = b.Register;
    w.Mask = b.Bit;
    w.Fixed = on ? b.Bit : 0;
    return w;
}

// Posts the same command as the bit writers, but with a fixed value rather than one built from the
// cache.
ControlWriter singleOnly(const char *radioName, std::int32_t reg, std::uint16_t value) {
    ControlWriter w = fixedWriter(QLatin1String(radioName), Trigger::Click, reg, value);
    w.Command = PendingCommandCode::WriteRegisterSingleOnly;
    return w;
}

// One read word whose fields are this register's MaskBits entries. bitPair finds the lowest set
// bit of each mask, so 0x1000 reads bit 12. CacheRegister ties the word to the bitWriter entries
// of the same register, which post nothing until it has been cached.
RegisterBlock maskBlock(std::uint16_t reg) {
    RegisterBlock b = block(3, reg, 1);
    for (const MaskBit &m : MaskBits)
        if (m.Register == reg)
            b.Fields.push_back(japan::bitPair(0, m.Bit, radio(m, true), radio(m, false)));
    b.CacheWord = 0;
    b.CacheRegister = reg;
    return b;
}

} // namespace

// Each of the 14 mask bits gets two click writers, 28 in all. The init-action, ground-fault and
// RCMU radios write whole values. The thermal radios switch coil 24617, which the settings panel's
// ThermalDis radios also write.
PanelDescription JapanPage::protectDescription() {
    PanelDescription d = panel({QStringLiteral("Group_JapanProtectSet")}, QStringLiteral("Protect..."));
    d.Blocks.push_back(maskBlock(MaskRegister));
    d.Blocks.push_back(maskBlock(OptionRegister));
    d.Blocks.push_back(block(3, 33659, 1,
                             {radioField(0, {{0, QStringLiteral("Radio_JapanInitAction1")},
                                             {1, QStringLiteral("Radio_JapanInitAction2")},
                                             {2, QStringLiteral("Radio_JapanInitAction3")}})}));
    d.Blocks.push_back(block(3, 25366, 1,
                             {japan::nonZeroRadios(0, QStringLiteral("Radio_JapanGroundFaultOn"),
                                                   QStringLiteral("Radio_JapanGroundFaultOff"))}));
    d.Blocks.push_back(block(3, 25356, 1,
                             {japan::nonZeroRadios(0, QStringLiteral("Radio_JapanRCMUOn"),
                                                   QStringLiteral("Radio_JapanRCMUOff"))}));
    d.Blocks.push_back(block(1, 24617, 1,
                             {japan::coilByteRadios(QStringLiteral("Radio_JapanThermalProtectOn"),
                                                    QStringLiteral("Radio_JapanThermalProtectOff"))}));
    for (const MaskBit &m : MaskBits) {
        d.Writers.push_back(bitWriter(m, true));
        d.Writers.push_back(bitWriter(m, false));
    }
    d.Writers.push_back(singleOnly("Radio_JapanInitAction1", 33659, 0));
    d.Writers.push_back(singleOnly("Radio_JapanInitAction2", 33659, 1));
    d.Writers.push_back(singleOnly("Radio_JapanInitAction3", 33659, 2));
    d.Writers.push_back(singleOnly("Radio_JapanGroundFaultOn", 25366, 1));
    d.Writers.push_back(singleOnly("Radio_JapanGroundFaultOff", 25366, 0));
    d.Writers.push_back(singleOnly("Radio_JapanRCMUOn", 25356, 1));
    d.Writers.push_back(singleOnly("Radio_JapanRCMUOff", 25356, 0));
    d.Writers.push_back(coilWriter(QStringLiteral("Radio_JapanThermalProtectOn"), 24617, 0xFF00));
    d.Writers.push_back(coilWriter(QStringLiteral("Radio_JapanThermalProtectOff"), 24617, 0));
    return d;
}

} // namespace hvn
