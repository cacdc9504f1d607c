/*
 * Builds the pixel layouts of three panels as plain data, and adds two passes that adjust a
 * panel's widgets once they exist. placed() wraps cell() so each cell gets a fixed rectangle and,
 * optionally, a parent box. addRow() sets a caption, a value label and an edit or combo side by
 * side, and addInput() builds one boxed group of radios, values, a button and an edit.
 * Family2Layouts() builds the three layouts once and keeps them. UseJapaneseFace() and
 * FitCaptions() then walk the labels, buttons and group boxes of a panel that is already built.
 */
#include "pages/family2/family2_layouts.h"

#include "pages/family2/user_setting_rows.h"
#include "panels/panel_builders.h"
#include "panels/value_label.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace hvn {

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Height of one settings row; a tall caption takes two of these, 44 pixels.
constexpr int RowHeight = 22;

// The cell starts with grid position zero and then takes the pixel rectangle at; parent names the
// box that at is measured in, or is empty for the panel itself.
LayoutCell placed(CellKind kind, const QString &name, const QString &text, const QRect &at,
                  const QString &parent = {}) {
    LayoutCell c = cell(kind, name, text, 0, 0);
    c.Pixel = at;
    c.Parent = parent;
    return c;
}

// One row: caption, value label and control at their lefts, the control 2 pixels higher.
void addRow(Cells &cells, const QString &caption, const QString &captionName, const UserSettingRow &r,
            const QString &suffix, const ValueList &list, const int (&lefts)[3], int top, bool hidden = false,
            bool tall = false) {
    // Each column ends 4 pixels before the next one starts. With lefts {6, 205, 300} the caption
    // is 195 wide, the value label is 91 wide, and the control at 300 is 100 wide and 24 high.
    const int captionWidth = lefts[1] - lefts[0] - 4;
    const int captionHeight = tall ? 2 * RowHeight : RowHeight;
    LayoutCell name =
        placed(CellKind::Caption, captionName, caption, QRect(lefts[0], top, captionWidth, captionHeight));
    LayoutCell value = placed(CellKind::Value, r.Label + suffix, {},
                              QRect(lefts[1], top, lefts[2] - lefts[1] - 4, RowHeight));
    LayoutCell control = placed(r.Edit ? CellKind::Edit : CellKind::Combo, r.Control + suffix, {},
                                QRect(lefts[2], top - 2, 100, RowHeight + 2));
    control.Items = list.Items;
    for (LayoutCell *c : {&name, &value, &control}) {
        c->Hidden = hidden;
        cells.add(*c);
    }
}

PanelLayout userSetLayout() {
    Cells cells(QStringLiteral("Group_JapUserSet"));
    cells.scrolls().add(
        placed(CellKind::Caption, "Label_JapanUserSet", "User Setting(Japan)", QRect(6, 0, 398, 30)));
    // The result is dereferenced unchecked, so variant 10 must exist; its Visible order fixes the
    // initial row places, and ApplyJapanUserSetVariant moves the rows later.
    const UserSetVariant &all = *FindUserSetVariant(10);
    for (const UserSettingRow &r : UserSettingRows()) {
        const int at = static_cast<int>(all.Visible.indexOf(r.Name));
        if (at < 0) {
            // Stands beside the panel's width, out of sight in every variant.
            addRow(cells, r.Caption, r.Label + "_Name", r, {}, r.List, {430, 629, 724}, 787, true);
            continue;
        }
        // UserSetRowTop derives the top from the row's index in Visible; a row flagged by
        // UserSetCaptionTwoLines gets a caption 44 pixels high.
        addRow(cells, r.Caption, r.Label + "_Name", r, {}, r.List, {6, 205, 300},
               UserSetRowTop(all.Visible, at), false, UserSetCaptionTwoLines(r.Name));
    }
    return cells.done();
}

PanelLayout userSetOldLayout() {
    // Every name must be found by FindUserSettingRow, because the result is dereferenced.
    static const QStringList order = {"OVR",       "UVR",       "VST",        "OFR60", "UFR60",    "OFR50",
                                      "UFR50",     "FST",       "IslandPass", "RT",    "PMM",      "APP",
                                      "APS",       "ConstPF",   "QU_PU",      "QU_PF", "SuppVolt", "SupLevel",
                                      "IDsetting", "InOutDoor", "RCMU"};
    Cells cells(QStringLiteral("Group_JapUserSet_Old"));
    int top = UserSetFirstTop;
    for (const QString &name : order) {
        const UserSettingRow &r = *FindUserSettingRow(name);
        // The "_Old" suffix keeps these value and control names apart from the current panel's
        // cells for the same row.
        addRow(cells, r.OldCaption, {}, r, "_Old", r.OldList, {10, 210, 276}, top);
        top += UserSetRowStep;
    }
    // top has already stepped past the last row, so the reset row sits one step below it.
    cells.add(placed(CellKind::Caption, {}, "Return to Default", QRect(10, top, 196, RowHeight)));
    cells.add(placed(CellKind::Button, "Btn_ReturnToDefault", "Run", QRect(276, top - 2, 80, RowHeight + 2)));
    return cells.done();
}

void addInput(Cells &cells, int k, int top) {
    // Every widget name carries "RPR" plus k, so both groups share this builder; any k other than
    // 1 gets the second caption.
    const QString n = "RPR" + QString::number(k);
    const QString box = "Box_" + n;
    const QString caption = k == 1 ? u("外部誘因1（D/I V1 to K5）") : u("外部誘因2（D/I V1 to K6）");
    cells.add(placed(CellKind::Box, box, caption, QRect(5, top, 270, 255)));
    LayoutCell on = placed(CellKind::Radio, "Radio_" + n + "Enabled", u("有効"), QRect(10, 18, 80, 24), box);
    LayoutCell off =
        placed(CellKind::Radio, "Radio_" + n + "Disabled", u("無効"), QRect(100, 18, 80, 24), box);
    // Sharing a group name lets only one radio of the pair be checked.
    on.RadioGroup = off.RadioGroup = n + "Enabled";
    cells.add(on).add(off);
    const struct {
        const char *Box, *Title, *First, *FirstText, *Second, *SecondText;
        int Top;
    } pairs[] = {{"Mode", "モード", "NormalOpen", "ノーマルオープン", "NormalClose", "クローズ", 45},
                 {"Reconnect", "再接続タイプ", "ReconnectAuto", "オート", "ReconnectManual", "手動", 95}};
    // The two inner boxes sit at 45 and 95 inside the outer box, 45 high each, and each holds one
    // radio pair grouped under that inner box's name.
    for (const auto &p : pairs) {
        const QString inner = box + p.Box;
        cells.add(placed(CellKind::Box, inner, u(p.Title), QRect(5, p.Top, 260, 45), box));
        LayoutCell a =
            placed(CellKind::Radio, "Radio_" + n + p.First, u(p.FirstText), QRect(8, 17, 130, 24), inner);
        LayoutCell b =
            placed(CellKind::Radio, "Radio_" + n + p.Second, u(p.SecondText), QRect(140, 17, 110, 24), inner);
        a.RadioGroup = b.RadioGroup = n + p.Box;
        cells.add(a).add(b);
    }
    cells.add(placed(CellKind::Caption, {}, u("状態 ロック"), QRect(10, 150, 90, 20), box));
    cells.add(placed(CellKind::Value, "Label_" + n + "Status", {}, QRect(105, 150, 75, 20), box));
    // The button and the edit sit 4 and 3 pixels above their row's labels.
    cells.add(placed(CellKind::Button, "Btn_" + n + "TrigUnlock", u("解除"), QRect(185, 146, 80, 26), box));
    cells.add(placed(CellKind::Caption, {}, u("カウントダウン"), QRect(10, 180, 90, 20), box));
    cells.add(placed(CellKind::Value, "Label_" + n + "CountdownTime", {}, QRect(105, 180, 100, 20), box));
    cells.add(placed(CellKind::Caption, {}, u("再接続時間"), QRect(10, 210, 90, 20), box));
    cells.add(placed(CellKind::Value, "Label_" + n + "ReconnectTime", {}, QRect(105, 210, 75, 20), box));
    cells.add(placed(CellKind::Edit, "Edit_" + n + "ReconnectTime", {}, QRect(185, 207, 70, 22), box));
}

PanelLayout rprLayout() {
    Cells cells(QStringLiteral("Group_RPR_OVGR"));
    addInput(cells, 1, 35);
    // The first 255-high box ends at 290, so this one begins 8 pixels lower.
    addInput(cells, 2, 298);
    return cells.done();
}

// Returns true on the first UTF-16 unit at U+3000 or above, which covers CJK text and full-width
// forms; "Run" and an empty string give false.
bool japanese(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

void giveFace(QWidget *w) {
    // Only the family list changes; the size and weight of the current font stay.
    QFont f = w->font();
    f.setFamilies({JapaneseFace()});
    w->setFont(f);
}

} // namespace

const std::vector<PanelLayout> &Family2Layouts() {
    // Built on the first call only; the returned reference stays valid afterwards.
    static const std::vector<PanelLayout> layouts = {userSetLayout(), userSetOldLayout(), rprLayout()};
    return layouts;
}

QString JapaneseFace() {
    return QStringLiteral("Noto Sans CJK JP");
}

void FitCaptions(QWidget *panel) {
    // Skips ValueLabel widgets and any label whose size hint already fits its present width.
    for (QLabel *l : panel->findChildren<QLabel *>()) {
        if (qobject_cast<ValueLabel *>(l) || l->sizeHint().width() <= l->width())
            continue;
        // In a grid the row grows for a second line; a placed caption has the height of its lines.
        l->setWordWrap(true);
    }
}

void UseJapaneseFace(QWidget *panel) {
    for (QLabel *l : panel->findChildren<QLabel *>())
        if (japanese(l->text()))
            giveFace(l);
    for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
        if (japanese(b->text()))
            giveFace(b);
    for (QGroupBox *g : panel->findChildren<QGroupBox *>())
        if (japanese(g->title()))
            giveFace(g);
}

} // namespace hvn
