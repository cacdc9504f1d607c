/*
 * Describes three panels as data for PanelPage: which register blocks fill which labels, and which
 * controls write which registers. The constructor builds each panel from Family2Layouts() that it
 * can find, then sets fonts and wraps captions, then registers one poll item per panel. The
 * user-setting item reads the same 24 registers through two blocks, one decoded for mode 0 and one
 * for mode 3. The item's callback stores the mode and clears BlockAccepted; the blocks' When picks
 * one block by Mode, and their After sets the flag that gates the delay block.
 * ApplyJapanUserSetVariant separately moves rows and refills frequency combos, and it reads and
 * writes nothing.
 */
#include "pages/family2/family2_page.h"

#include "layout/page_layouts.h"
#include "layout/page_window.h"
#include "pages/family2/family2_layouts.h"
#include "pages/family2/user_setting_rows.h"
#include "panels/group_panel.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace hvn {

namespace {

// userSetBlock and rowLabels index this many leading rows, so UserSettingRows() must hold at least
// this many.
constexpr int BlockRows = 24; // OVR .. MainLoadCal, read as one block

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Sets the label a decode fills and the word of its block it reads; row k of the 24 reads word k.
FieldDecode labelled(FieldDecode f, const QString &label, int word) {
    f.Label = label;
    f.Word = word;
    return f;
}

ControlWriter rowWriter(const UserSettingRow &r, const QString &suffix, const ValueList &list,
                        const TypedEntry &typed) {
    // A combo writes the item's own value only when WritesItemValue is set; otherwise comboWriter
    // gets an empty choice table. RedLabel is the value label beside the combo.
    if (!r.Edit) {
        ControlWriter w =
            comboWriter(r.Control + suffix, r.Register, r.WritesItemValue ? list.Items : ChoiceTable{});
        w.RedLabel = r.Label + suffix;
        return w;
    }
    // Range and message come from the typed entry passed in, the current one or the old one, to
    // match the list.
    ControlWriter w = intWriter(r.Control + suffix, r.Register, Factor::One, r.Label + suffix);
    w.OwnRange = typed.OwnRange;
    w.Min = typed.Min;
    w.Max = typed.Max;
    w.RangeMessage = typed.Message;
    return w;
}

QStringList rowLabels(int first, int count, const QString &suffix = {}) {
    QStringList l;
    const std::vector<UserSettingRow> &rows = UserSettingRows();
    for (int k = first; k < first + count; ++k)
        l << rows[static_cast<std::size_t>(k)].Label + suffix;
    return l;
}

// Bit k of a flags word checks on, else off.
FieldDecode flagPair(int word, int bit, const QString &on, const QString &off) {
    // Mask 1 shifted by bit picks a single flag: with bit 2, 0x0004 checks the on radio and 0x0000
    // checks the off one.
    return radioField(word, {{1, on}, {0, off}}, 1, static_cast<std::uint8_t>(bit));
}

FieldDecode seconds(const QString &label, int word) {
    return field(label, word, RawKind::U16, TextForm::Integer, Factor::One, QStringLiteral(" sec"));
}

FieldDecode lockState(const QString &label, int bit) {
    // Any masked value other than 1 shows the default text.
    FieldDecode f = choiceField(label, 0, {{1, u("ロック")}}, Unlisted::Text, u("ノーマル"));
    f.Shift = static_cast<std::uint8_t>(bit);
    f.Mask = 1;
    return f;
}

} // namespace

Family2Page::Family2Page(const PageEnv &env, QObject *parent) : PanelPage(env, parent) {
    for (const PanelLayout &l : Family2Layouts()) {
        QWidget *panel = find(l.Panel);
        // A layout whose panel widget is absent is skipped.
        if (!panel)
            continue;
        BuildPanelControls(l, panel);
        // Fonts are set before FitCaptions because size hints, and so the wrap test, depend on the
        // font.
        UseJapaneseFace(panel);
        FitCaptions(panel);
    }
    // The title label stands on the title strip in place of the painted caption.
    if (auto *userSet = qobject_cast<GroupPanel *>(find(QStringLiteral("Group_JapUserSet"))))
        userSet->setCaption(QString());
    // The mode received here drives the blocks' When tests. Clearing BlockAccepted makes the delay
    // block wait for a fresh valid read.
    addItem(PollSlot::JapUserSet, userSetDescription(), [this](std::int32_t mode) {
        Mode = mode;
        BlockAccepted = false;
    });
    addItem(PollSlot::JapUserSet_Old, userSetOldDescription());
    addItem(PollSlot::RPR_OVGR, rprDescription());
}

RegisterBlock Family2Page::userSetBlock(std::int32_t mode) {
    std::vector<FieldDecode> fields;
    const std::vector<UserSettingRow> &rows = UserSettingRows();
    for (int k = 0; k < BlockRows; ++k) {
        const UserSettingRow &r = rows[static_cast<std::size_t>(k)];
        fields.push_back(labelled(RowDecode(r, mode), r.Label, k));
    }
    // Both mode blocks cover the same registers; only RowDecode(r, mode) differs.
    RegisterBlock b = block(3, 25344, BlockRows, std::move(fields));
    const bool extended = mode == 3;
    // Only one of the two blocks passes per test: the extended block when Mode is 3, the mode-0
    // block for any other value, such as 0 or 5.
    b.When = [this, extended] { return (Mode == 3) == extended; };
    b.After = [this](bool valid) { BlockAccepted = valid; };
    return b;
}

PanelDescription Family2Page::userSetDescription() {
    PanelDescription d = panel({"Group_JapUserSet"}, QStringLiteral("Japan User..."));
    d.Before = [this] { SetReadText(find(QStringLiteral("Label_InvProtocol")), QStringLiteral("Kavel")); };
    d.Blocks.push_back(userSetBlock(0));
    d.Blocks.push_back(userSetBlock(3));
    const UserSettingRow &delay = *FindUserSettingRow("UFRDelayTime");
    // This block is gated on BlockAccepted, which the mode blocks' After sets, so it is read only
    // after a valid user-setting read.
    RegisterBlock b = block(3, 48147, 1, {labelled(delay.List.Decode, delay.Label, 0)});
    b.When = [this] { return BlockAccepted; };
    // The blue list holds the 24 row labels, the delay label and the ID label.
    b.BlueAlways = rowLabels(0, BlockRows) << delay.Label << QStringLiteral("Label_JapIDsetting");
    d.Blocks.push_back(b);
    const UserSettingRow &id = *FindUserSettingRow("IDsetting");
    b = block(3, 44040, 1, {labelled(id.List.Decode, id.Label, 0)});
    b.BlueAfterValid = QStringList{id.Label};
    d.Blocks.push_back(b);
    const UserSettingRow &backflow = *FindUserSettingRow("CurrBackflowProtect");
    const UserSettingRow &trace = *FindUserSettingRow("TraceLoad");
    b = block(
        3, 25368, 2,
        {labelled(backflow.List.Decode, backflow.Label, 0), labelled(trace.List.Decode, trace.Label, 1)});
    b.BlueAfterValid = QStringList{backflow.Label, trace.Label};
    d.Blocks.push_back(b);
    const UserSettingRow &gain = *FindUserSettingRow("FreqFBGain");
    const UserSettingRow &reactive = *FindUserSettingRow("MaxInjReactivePow");
    b = block(3, 48235, 2,
              {labelled(gain.List.Decode, gain.Label, 0), labelled(reactive.List.Decode, reactive.Label, 1)});
    b.BlueAfterValid = QStringList{gain.Label, reactive.Label};
    d.Blocks.push_back(b);
    // Every row gets a writer, including rows beyond the 24 that the first block reads.
    for (const UserSettingRow &r : UserSettingRows())
        d.Writers.push_back(rowWriter(r, {}, r.List, r.Typed));
    useNames({"Label_JapanUserSet", "Label_JapFST_Name", "Label_InvProtocol"});
    return d;
}

PanelDescription Family2Page::userSetOldDescription() {
    constexpr int OldRows = 20; // OVR .. APS
    PanelDescription d = panel({"Group_JapUserSet_Old"}, QStringLiteral("Japan User..."));
    std::vector<FieldDecode> fields;
    const std::vector<UserSettingRow> &rows = UserSettingRows();
    for (int k = 0; k < OldRows; ++k) {
        const UserSettingRow &r = rows[static_cast<std::size_t>(k)];
        // The "_Old" labels match the cells that userSetOldLayout builds.
        fields.push_back(labelled(r.OldList.Decode, r.Label + "_Old", k));
    }
    RegisterBlock b = block(3, 25344, OldRows, std::move(fields));
    b.EndIfInvalid = true;
    d.Blocks.push_back(b);
    const UserSettingRow &id = *FindUserSettingRow("IDsetting");
    // Same register as the current panel's ID block, but decoded with the old list.
    b = block(3, 44040, 1, {labelled(id.OldList.Decode, id.Label + "_Old", 0)});
    b.BlueAlways = rowLabels(0, OldRows, "_Old") << id.Label + "_Old";
    d.Blocks.push_back(b);
    // Only rows flagged Old get a writer.
    for (const UserSettingRow &r : rows)
        if (r.Old)
            d.Writers.push_back(rowWriter(r, "_Old", r.OldList, r.OldTyped));
    ControlWriter toDefault = coilWriter(QStringLiteral("Btn_ReturnToDefault"), 24691, 0xFF00);
    toDefault.On = Trigger::Click;
    d.Writers.push_back(toDefault);
    return d;
}

PanelDescription Family2Page::rprDescription() {
    PanelDescription d = panel({"Group_RPR_OVGR"}, QStringLiteral("RPR..."));
    std::vector<FieldDecode> fields;
    QStringList labels;
    for (int k = 1; k <= 2; ++k) {
        const QString n = "RPR" + QString::number(k);
        // Each input owns three consecutive words: input 1 owns words 0 to 2 of the six-word
        // block, and input 2 owns words 3 to 5.
        const int first = 3 * (k - 1);
        fields.push_back(flagPair(first, 0, "Radio_" + n + "Enabled", "Radio_" + n + "Disabled"));
        fields.push_back(flagPair(first, 1, "Radio_" + n + "NormalOpen", "Radio_" + n + "NormalClose"));
        // When bit 2 is set, the manual radio is checked; when it is clear, the auto radio is.
        fields.push_back(
            flagPair(first, 2, "Radio_" + n + "ReconnectManual", "Radio_" + n + "ReconnectAuto"));
        fields.push_back(seconds("Label_" + n + "ReconnectTime", first + 1));
        fields.push_back(seconds("Label_" + n + "CountdownTime", first + 2));
        labels << "Label_" + n + "ReconnectTime"
               << "Label_" + n + "CountdownTime"
               << "Label_" + n + "Status";
    }
    d.Blocks.push_back(block(3, 52672, 6, std::move(fields)));
    RegisterBlock locks =
        block(3, 25411, 1, {lockState("Label_RPR1Status", 3), lockState("Label_RPR2Status", 4)});
    locks.BlueAlways = labels;
    d.Blocks.push_back(locks);
    const struct {
        const char *Radio;
        std::uint16_t Word;
    } radios[] = {{"Enabled", 0x8001},     {"Disabled", 0x0001},        {"NormalOpen", 0x8002},
                  {"NormalClose", 0x0002}, {"ReconnectManual", 0x8004}, {"ReconnectAuto", 0x0004}};
    for (int k = 1; k <= 2; ++k) {
        const QString n = "RPR" + QString::number(k);
        // 52672 and 52675 are the registers of words 0 and 3, the two flag words. flags + 1 is the
        // register read into the same ReconnectTime label that the edit names.
        const std::int32_t flags = k == 1 ? 52672 : 52675;
        for (const auto &r : radios)
            d.Writers.push_back(fixedWriter("Radio_" + n + r.Radio, Trigger::ClickChecks, flags, r.Word));
        d.Writers.push_back(
            fixedWriter("Btn_" + n + "TrigUnlock", Trigger::Click, 25411, k == 1 ? 0x8008 : 0x8010));
        d.Writers.push_back(
            intWriter("Edit_" + n + "ReconnectTime", flags + 1, Factor::One, "Label_" + n + "ReconnectTime"));
    }
    return d;
}

void Family2Page::placeRow(const QString &name, int top, bool shown) {
    const UserSettingRow *r = FindUserSettingRow(name);
    // An unknown row name is ignored.
    if (!r)
        return;
    for (const QString &control : {r->Label + "_Name", r->Label, r->Control}) {
        QWidget *w = find(control);
        if (!w)
            continue;
        // Each widget keeps its x; the control sits 2 pixels above the caption and value, as
        // addRow placed it.
        w->move(w->x(), control == r->Control ? top - 2 : top);
        w->setVisible(shown);
    }
}

void Family2Page::ApplyJapanUserSetVariant(std::int32_t mode) {
    // A mode the panel does not know gets the normal variant, the one the poll item decodes it with.
    const UserSetVariant *v = FindUserSetVariant(mode);
    if (!v)
        v = FindUserSetVariant(0);
    SetLabelText(find(QStringLiteral("Label_JapanUserSet")), v->Title);
    SetLabelText(find(QStringLiteral("Label_JapFST_Name")), v->FstCaption);
    for (int k = 0; k < v->Visible.size(); ++k)
        placeRow(v->Visible[k], UserSetRowTop(v->Visible, k), true);
    // Away rows are hidden, but they still move to their listed tops.
    for (const auto &[row, top] : v->Away)
        placeRow(row, top, false);
    for (const QString &row : FrequencyRowNames()) {
        auto *combo = qobject_cast<QComboBox *>(find("Combo_Jap" + row));
        if (!combo)
            continue;
        // The blocker stops clear and addItem from emitting signals while the list is rebuilt.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const Choice &c : FrequencyList(row, v->Lists).Items)
            combo->addItem(c.Text);
        // No item is selected until the next read sets one.
        combo->setCurrentIndex(-1);
    }
}

Family2Page *InstallFamily2Page(PageWindow &form, const PageEnv &env) {
    // Parented to the form's widget, so Qt deletes the page along with it.
    auto *page = new Family2Page(env, form.widget());
    page->registerItems();
    // If the form has no PageLayouts, no variant hook is installed.
    if (PageLayouts *layouts = PageLayoutsOf(form))
        layouts->ApplyJapanUserSetVariant = [page](std::int32_t mode) {
            page->ApplyJapanUserSetVariant(mode);
        };
    return page;
}

} // namespace hvn
