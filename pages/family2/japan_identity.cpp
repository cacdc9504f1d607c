// The Japanese single-phase identity and settings panels and the on-site repair button.
#include "pages/family2/japan_fields.h"
#include "pages/family2/japan_page.h"
#include "pages/family2/japan_writers.h"
#include "panels/identity_text.h"

namespace hvn {

using japan::u;

namespace {

// Wraps one radio decode in a one-item block of kind 1 at the given coil address. Every coil read
// of the settings panel takes this shape.
RegisterBlock coilRead(std::uint16_t coil, FieldDecode radios) {
    return block(1, coil, 1, {std::move(radios)});
}

QString runStateText(std::uint8_t run, std::uint8_t standAlone) {
    if (run == 1 && standAlone == 1)
        return QStringLiteral("Stand alone");
    if (run == 0)
        return QStringLiteral("Stop");
    if (run == 1 && standAlone == 0)
        return QStringLiteral("On Grid");
    return QStringLiteral("??");
}

} // namespace

// The two version words and the serial number come from one 20-item block. The model name comes
// from the 44032 block, which the settings panel also reads. Single version words come from 25665
// and 1615.
PanelDescription JapanPage::versionDescription() {
    PanelDescription d = panel({QStringLiteral("Group_JapanVersion")}, QStringLiteral("Jap1 V..."));
    d.Blocks.push_back(block(4, 40963, 20,
                             {japan::versionField(QStringLiteral("Label_JapanVersionCOM"), 0),
                              japan::versionField(QStringLiteral("Label_JapanVersionDSP"), 2),
                              serialField(QStringLiteral("Label_Japan1P_SN"), 24, 15)}));
    d.Blocks.push_back(block(3, 44032, 8, {japan::nameField(QStringLiteral("Label_Japan1P_MN"), 0, 13)}));
    d.Blocks.push_back(
        block(3, 25665, 1, {japan::versionField(QStringLiteral("Label_JapanVersionSBMS"), 0)}));
    d.Blocks.push_back(block(4, 1615, 1, {japan::versionField(QStringLiteral("Label_JapanVersionRBMS"), 0)}));
    return d;
}

// Nine coil reads set the switch radios, then register reads fill the rating, name, serial,
// versions and dates, derating time and countdown. Coils 24576 and 24577 are read a second time by
// blocks without fields, whose handlers feed the state label.
PanelDescription JapanPage::japanSetDescription() {
    PanelDescription d = panel({QStringLiteral("Group_JapanSet")}, QStringLiteral("Japan..."));
    const struct {
        std::uint16_t Coil;
        const char *On, *Off;
    } coils[] = {{24576, "Radio_StartON", "Radio_StartOFF"},
                 {24577, "Radio_24577SA", "Radio_24577GT"},
                 {24595, "Radio_RCMU1ON", "Radio_RCMU1OFF"},
                 {24642, "Radio_RCMU2ON", "Radio_RCMU2OFF"},
                 {24649, "Radio_ParllModeON", "Radio_ParllModeOFF"},
                 {24617, "Radio_ThermalDisON", "Radio_ThermalDisOFF"},
                 {24626, "Radio_DefaultON", "Radio_DefaultOFF"},
                 {24609, "Radio_RepairONJapan", "Radio_RepairOFFJapan"},
                 {24641, "Radio_GfONJapan", "Radio_GfOFFJapan"}};
    for (const auto &c : coils) {
        const QString on = QLatin1String(c.On);
        const QString off = QLatin1String(c.Off);
        // Only the standalone coil 24577 is judged by its first data byte, so any non-zero byte
        // checks SA. The other eight coils use coilPair.
        d.Blocks.push_back(
            coilRead(c.Coil, c.Coil == 24577 ? japan::coilByteRadios(on, off) : coilPair(on, off)));
    }
    RegisterBlock rating = block(3, 33597, 1, {field(QStringLiteral("Label_Rating"), 0)});
    rating.BlueAfterValid = QStringList{QStringLiteral("Label_Rating")};
    d.Blocks.push_back(rating);
    // The Main page's identity panel shows the same name and serial number.
    d.Blocks.push_back(block(3, 44032, 8,
                             {japan::nameField(QStringLiteral("Label_ModelName2"), 0, 13),
                              japan::nameField(QStringLiteral("Label_ModelName"), 0, 13)}));
    d.Blocks.push_back(block(4, 40975, 7,
                             {japan::nameField(QStringLiteral("Label_KavelSN1"), 0, 14),
                              japan::nameField(QStringLiteral("Label_KavelSN"), 0, 14)}));
    d.Blocks.push_back(block(4, 1040, 6,
                             {japan::versionField(QStringLiteral("Label_DSPVer"), 0),
                              japan::dateField(QStringLiteral("Label_DSPDate"), 1),
                              japan::versionField(QStringLiteral("Label_RedVer"), 2),
                              japan::dateField(QStringLiteral("Label_RedDate"), 3),
                              japan::versionField(QStringLiteral("Label_CommVer"), 4),
                              japan::dateField(QStringLiteral("Label_CommDate"), 5)}));
    d.Blocks.push_back(block(4, 20840, 1,
                             {field(QStringLiteral("Label_DeratingTime"), 0, RawKind::U16, TextForm::Integer,
                                    Factor::One, QStringLiteral(" min"))}));
    // Run state: a coil without a usable reply counts as 0.
    RegisterBlock run = block(1, 24576, 1);
    // RunFlag only holds the byte until the standalone block's After below turns both flags into
    // text.
    run.OnValid = [this](const BlockWords &w) { RunFlag = w.byte(0); };
    run.After = [this](bool valid) {
        if (!valid)
            RunFlag = 0;
    };
    d.Blocks.push_back(run);
    // This block is pushed after the run block because its After reads RunFlag, which must already
    // hold this pass's value. The label is rewritten even when this read fails: StandAloneFlag
    // becomes 0, so run 1 shows "On Grid".
    RegisterBlock standAlone = block(1, 24577, 1);
    standAlone.OnValid = [this](const BlockWords &w) { StandAloneFlag = w.byte(0); };
    standAlone.After = [this](bool valid) {
        if (!valid)
            StandAloneFlag = 0;
        SetReadText(find(QStringLiteral("Label_JapanState")), runStateText(RunFlag, StandAloneFlag));
    };
    d.Blocks.push_back(standAlone);
    d.Blocks.push_back(block(4, 1049, 1,
                             {field(QStringLiteral("Label_JapanCountdown"), 0, RawKind::U16,
                                    TextForm::Integer, Factor::One, QStringLiteral(" s"))}));
    d.Writers = JapanSetWriters();
    // The on-site repair button posts the WriteOnSiteRepair pending command on a click. It is
    // added after the shared settings writers.
    ControlWriter record = commandWriter(QStringLiteral("Btn_OnSiteRepair"), Trigger::Click,
                                         PendingCommandCode::WriteOnSiteRepair);
    record.UsesDeviceFields = true; // the record holds the phase count
    d.Writers.push_back(record);
    // No field decode carries either name. The state label is set by SetReadText above, and the
    // repair group holds only the RUN button from the layout.
    useNames({QStringLiteral("Label_JapanState"), QStringLiteral("Group_OnSiteRepair")});
    return d;
}

} // namespace hvn
