// The Japanese three-phase identity and user-setting panels.
#include "pages/family2/japan_fields.h"
#include "pages/family2/japan_layouts.h"
#include "pages/family2/japan_page.h"
#include "panels/click_hold.h"
#include "panels/identity_text.h"

namespace hvn {

using japan::u;

namespace {

// Pairs with multiply 10 in the scaled writers, as centi pairs with 100; UHighOff, for example, is
// read as deci and written with 10.
FieldDecode deci(const QString &label, int word, const QString &unit) {
    return field(label, word, RawKind::U16, TextForm::Deci, Factor::One, unit);
}
FieldDecode centi(const QString &label, int word, const QString &unit) {
    return field(label, word, RawKind::U16, TextForm::Centi, Factor::One, unit);
}

// A block whose labels turn blue after each valid read (a queued write paints them red).
RegisterBlock blueBlock(std::uint16_t reg, std::uint16_t count, std::vector<FieldDecode> fields) {
    // Collects only the fields whose Label is non-empty.
    RegisterBlock b = block(3, reg, count, std::move(fields));
    for (const FieldDecode &f : b.Fields)
        if (!f.Label.isEmpty())
            b.BlueAfterValid << f.Label;
    return b;
}

// The edit's number is multiplied before writing, and the named label is the one the same register
// is read into.
ControlWriter scaled(const char *name, std::int32_t reg, int multiply, bool signedRegister = false) {
    const QString n = QLatin1String(name);
    ControlWriter w = floatWriter("Edit_Japan3P_" + n, reg, multiply, "Label_Japan3P_" + n);
    w.SignedRegister = signedRegister;
    return w;
}

ControlWriter integer(const char *name, std::int32_t reg, bool signedRegister = false) {
    const QString n = QLatin1String(name);
    ControlWriter w = intWriter("Edit_Japan3P_" + n, reg, Factor::One, "Label_Japan3P_" + n);
    w.SignedRegister = signedRegister;
    return w;
}

// RedLabel is the value label beside the combo.
ControlWriter combo(const char *name, std::int32_t reg, ChoiceTable choices = {}) {
    const QString n = QLatin1String(name);
    ControlWriter w = comboWriter("Combo_Japan3P_" + n, reg, std::move(choices));
    w.RedLabel = "Label_Japan3P_" + n;
    return w;
}

// The islanding method: the runner sets the four low bits of 33648 from the item index.
ControlWriter runStMode() {
    ControlWriter w = combo("RunST_Mode", 33648);
    w.Command = PendingCommandCode::SetJapan3PRunStMode;
    return w;
}

// Shared by the coil writers and holdAfterRemoteClick, so the widgets that get held are the ones
// that write.
const char *const RemoteRadios[] = {"Radio_Japan3P_RemoteON", "Radio_Japan3P_RemoteOFF"};

} // namespace

PanelDescription JapanPage::set3pDescription() {
    PanelDescription d = panel({QStringLiteral("Group_JapanSet3P")}, QStringLiteral("Jap3..."));
    d.Blocks.push_back(block(4, 40963, 20,
                             {japan::versionField(QStringLiteral("Label_Version_COMM"), 0),
                              japan::dateField(QStringLiteral("Label_Date_COMM"), 1),
                              japan::versionField(QStringLiteral("Label_Version_DSP"), 2),
                              japan::dateField(QStringLiteral("Label_Date_DSP"), 3),
                              japan::versionField(QStringLiteral("Label_Version_RED"), 4),
                              japan::dateField(QStringLiteral("Label_Date_RED"), 5),
                              serialField(QStringLiteral("Label_InvSN3"), 24, 15)}));
    d.Blocks.push_back(
        block(3, 44032, 8, {japan::nameField(QStringLiteral("Label_Japan3P_ModelName"), 0, 13)}));
    return d;
}

PanelDescription JapanPage::userSet3pDescription() {
    PanelDescription d = panel({QStringLiteral("Group_UserSetJapan3P")}, QStringLiteral("J.U 3P..."));
    // Coil reads in a two-coil block: coil 0 feeds the insulation radios and coil 1 the
    // ground-current ones, and writers target 24641 and 24642.
    FieldDecode insulation = radioField(0, {{1, QStringLiteral("Radio_Japan3P_InsulationON")},
                                            {0, QStringLiteral("Radio_Japan3P_InsulationOFF")}});
    insulation.Raw = RawKind::Coil;
    FieldDecode ground = radioField(1, {{1, QStringLiteral("Radio_Japan3P_GroundCurrentON")},
                                        {0, QStringLiteral("Radio_Japan3P_GroundCurrentOFF")}});
    ground.Raw = RawKind::Coil;
    d.Blocks.push_back(block(1, 24641, 2, {insulation, ground}));
    FieldDecode method = choiceField(QStringLiteral("Label_Japan3P_RunST_Mode"), 0, IslandingMethods());
    // Only the two low bits pick the method's text.
    method.Mask = 0x0003;
    d.Blocks.push_back(blueBlock(33648, 1, {method}));
    d.Blocks.push_back(block(
        1, 24576, 1,
        {coilPair(QStringLiteral("Radio_Japan3P_RemoteON"), QStringLiteral("Radio_Japan3P_RemoteOFF"))}));
    // Word 4 is register 48158, where the grid-lock radios write, and word 9 is 48163, the InvID
    // writer's register.
    RegisterBlock relay = blueBlock(48154, 10,
                                    {japan::bitPair(4, 0x0002, QStringLiteral("Radio_Japan3P_GridLockON"),
                                                    QStringLiteral("Radio_Japan3P_GridLockOFF")),
                                     field(QStringLiteral("Label_Japan3P_InvID"), 9)});
    // Whole seconds: the hundredths are dropped.
    relay.OnValid = [this](const BlockWords &w) {
        // Integer division drops the hundredths: 1550 shows "15 sec". The writer multiplies by 100
        // into 48154, word 0.
        SetReadText(find(QStringLiteral("Label_Japan3P_ReclosureTime")),
                    QString::number(w.word(0) / 100) + QStringLiteral(" sec"));
    };
    relay.BlueAfterValid << QStringLiteral("Label_Japan3P_ReclosureTime");
    d.Blocks.push_back(relay);
    // The button's state follows bit 0 of 25411 through TextForm::Enables; a click queues the
    // GridUnlock command instead of a register write.
    FieldDecode unlock = field(QStringLiteral("Btn_Japan3P_GridUnlock"), 0, RawKind::U16, TextForm::Enables);
    unlock.Mask = 0x0001;
    d.Blocks.push_back(block(3, 25411, 1, {unlock}));
    // Word offsets match the writers: words 0, 1, 3 and 4 are 33552, 33553, 33555 and 33556, and
    // words 16, 17, 19 and 20 are 33568 to 33572.
    d.Blocks.push_back(
        blueBlock(33552, 21,
                  {deci(QStringLiteral("Label_Japan3P_UHighOff"), 0, QStringLiteral(" V")),
                   centi(QStringLiteral("Label_Japan3P_UHighOffTime"), 1, QStringLiteral(" Sec")),
                   deci(QStringLiteral("Label_Japan3P_ULowOff"), 3, QStringLiteral(" V")),
                   centi(QStringLiteral("Label_Japan3P_ULowOffTime"), 4, QStringLiteral(" Sec")),
                   centi(QStringLiteral("Label_Japan3P_FHighOff"), 16, QStringLiteral(" Hz")),
                   centi(QStringLiteral("Label_Japan3P_FHighOffTime"), 17, QStringLiteral(" Sec")),
                   centi(QStringLiteral("Label_Japan3P_FLowOff"), 19, QStringLiteral(" Hz")),
                   centi(QStringLiteral("Label_Japan3P_FLowOffTime"), 20, QStringLiteral(" Sec"))}));
    // Words 0 to 2 are 797 to 799. The country radios read 45 or 46, the same values their writers
    // store.
    d.Blocks.push_back(
        blueBlock(797, 3,
                  {radioField(0, {{45, QStringLiteral("Radio_Japan3P_Country50Hz")},
                                  {46, QStringLiteral("Radio_Japan3P_Country60Hz")}}),
                   choiceField(QStringLiteral("Label_Japan3P_ActivePowerMode"), 1,
                               {{0, QStringLiteral("Disable")}}, Unlisted::Text, QStringLiteral("Enable")),
                   field(QStringLiteral("Label_Japan3P_PowerManage"), 2, RawKind::S16, TextForm::Integer,
                         Factor::One, QStringLiteral(" %"))}));
    d.Blocks.push_back(blueBlock(48514, 1,
                                 {field(QStringLiteral("Label_Japan3P_PowerManageTime"), 0, RawKind::U16,
                                        TextForm::Integer, Factor::One, QStringLiteral(" sec"))}));
    d.Blocks.push_back(blueBlock(
        33616, 1,
        {choiceField(QStringLiteral("Label_Japan3P_VoltageSuppressionMode"), 0,
                     {{0, QStringLiteral("OFF")}, {1, u("力率一定制御")}, {8, u("系統電圧上昇抑")}})}));
    d.Blocks.push_back(
        blueBlock(48790, 4,
                  {deci(QStringLiteral("Label_Japan3P_ReactiveStartVoltage"), 0, QStringLiteral(" V")),
                   centi(QStringLiteral("Label_Japan3P_ReactivePF"), 1, {}),
                   deci(QStringLiteral("Label_Japan3P_ReactiveSuppressVoltage"), 2, QStringLiteral(" V")),
                   field(QStringLiteral("Label_Japan3P_SuppressLevel"), 3, RawKind::U16, TextForm::Integer,
                         Factor::One, QStringLiteral("%"))}));
    // The block has no field decodes; only OnValid fills the label.
    RegisterBlock pf = block(3, 48769, 1);
    // Negative is capacitive.
    pf.OnValid = [this](const BlockWords &w) {
        // The sign picks the prefix and the magnitude is printed: -95 gives "Cap " plus
        // DecimalText(95, 2), and 95 gives "Ind " plus the same.
        const std::int16_t v = w.signedWord(0);
        SetReadText(find(QStringLiteral("Label_Japan3P_PowerSuppress")),
                    (v < 0 ? QStringLiteral("Cap ") : QStringLiteral("Ind ")) +
                        DecimalText(v < 0 ? -v : v, 2));
    };
    pf.BlueAfterValid << QStringLiteral("Label_Japan3P_PowerSuppress");
    d.Blocks.push_back(pf);

    // Assigned as one list, replacing any earlier writers.
    d.Writers = {
        fixedWriter(QStringLiteral("Radio_Japan3P_Country50Hz"), Trigger::Click, 797, 45),
        fixedWriter(QStringLiteral("Radio_Japan3P_Country60Hz"), Trigger::Click, 797, 46),
        coilWriter(QStringLiteral("Radio_Japan3P_InsulationON"), 24641, 0xFF00),
        coilWriter(QStringLiteral("Radio_Japan3P_InsulationOFF"), 24641, 0),
        coilWriter(QStringLiteral("Radio_Japan3P_GroundCurrentON"), 24642, 0xFF00),
        coilWriter(QStringLiteral("Radio_Japan3P_GroundCurrentOFF"), 24642, 0),
        coilWriter(QLatin1String(RemoteRadios[0]), 24576, 0xFF00),
        coilWriter(QLatin1String(RemoteRadios[1]), 24576, 0),
        fixedWriter(QStringLiteral("Radio_Japan3P_GridLockON"), Trigger::Click, 48158, 0x8002),
        fixedWriter(QStringLiteral("Radio_Japan3P_GridLockOFF"), Trigger::Click, 48158, 0x0002),
        commandWriter(QStringLiteral("Btn_Japan3P_GridUnlock"), Trigger::Click,
                      PendingCommandCode::GridUnlock),
        runStMode(),
        combo("ActivePowerMode", 798),
        combo("VoltageSuppressionMode", 33616,
              {{0, QStringLiteral("OFF")}, {1, u("力率一定制御")}, {8, u("系統電圧上昇抑制")}}),
        integer("InvID", 48163),
        scaled("ReclosureTime", 48154, 100),
        scaled("UHighOff", 33552, 10),
        scaled("UHighOffTime", 33553, 100),
        scaled("ULowOff", 33555, 10),
        scaled("ULowOffTime", 33556, 100),
        scaled("FHighOff", 33568, 100),
        scaled("FHighOffTime", 33569, 100),
        scaled("FLowOff", 33571, 100),
        scaled("FLowOffTime", 33572, 100),
        integer("PowerManage", 799, true),
        integer("PowerManageTime", 48514),
        scaled("ReactiveStartVoltage", 48790, 10),
        scaled("ReactivePF", 48791, 100),
        scaled("ReactiveSuppressVoltage", 48792, 10),
        integer("SuppressLevel", 48793),
        scaled("PowerSuppress", 48769, 100, true),
    };
    return d;
}

// The grid-tied / stand-alone radios hold the window 500 ms after their write is queued.
void JapanPage::holdAfterRemoteClick() {
    for (const char *name : RemoteRadios)
        if (QWidget *w = find(QLatin1String(name)))
            HoldAfterClick(w, 500);
}

} // namespace hvn
