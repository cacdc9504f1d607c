/*
 * Sets the captions, visibility and widths of named controls under a root window, each routine
 * from one selector number. Caption tables hold, for each control name, one text per selector, and
 * applyCaptionSet writes the chosen column through SetControlCaption. ApplyVoltageTitles finds its
 * controls through a per-root cache of guarded pointers, and around each change calls
 * KeepNotReadLook or ReplaceNotReadLook depending on fromRead. ApplyVacProtectMode both sizes the
 * voltage protection panel and picks its caption set.
 */
#include "layout/variants.h"

#include "layout/controls.h"
#include "panels/value_label.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

namespace hvn {

namespace {

// Control is an object name under the root; Text holds one caption per selector, and a table that
// uses only two selectors leaves the third empty.
struct CaptionRow {
    const char *Control;
    const char *Text[3];
};

template <std::size_t N>
void applyCaptionSet(QWidget *root, const CaptionRow (&rows)[N], std::int32_t set, int sets) {
    // sets bounds the columns the caller uses, so a selector beyond them changes nothing rather
    // than reading an empty text.
    if (set < 0 || set >= sets)
        return;
    for (const CaptionRow &r : rows)
        SetControlCaption(root, QString::fromLatin1(r.Control), QString::fromUtf8(r.Text[set]));
}

const CaptionRow FreqRows[] = {
    {"Label76", {"F High Off:", "HF2", "OF2"}},
    {"Label80", {"F High Off Time:", "HF2T", "Maximun trip time"}},
    {"Label85", {"F High On:", "HF2H", "CO"}},
    {"Label103", {"F High Off Slow:", "HF1", "OF1"}},
    {"Label113", {"F High Off Slow Time:", "HF1T", "Maximun trip time"}},
    {"Label114", {"F High On Slow:", "HF1H", "CO"}},
    {"Label100", {"F Low Off:", "LF2", "UF2"}},
    {"Label101", {"F Low Off Time:", "LF2T", "Maximun trip time"}},
    {"Label102", {"F Low On:", "LF2H", "CO"}},
    {"Label108", {"F Low Off Slow:", "LF1", "UF1"}},
    {"Label111", {"F Low Off Slow Time:", "LF1T", "Maximun trip time"}},
    {"Label116", {"F Low On Slow:", "LF1H", "CO"}},
};

const CaptionRow VoltRows[] = {
    {"Label71", {"U High Off:", "HV2", "OV2"}},
    {"Label78", {"U High Off Time:", "HV2T", "Maximun trip time"}},
    {"Label82", {"U High On:", "HV2H", "CO"}},
    {"Label87", {"U High Off Slow:", "HV1", "OV1"}},
    {"Label90", {"U High Off Slow Time:", "HV1T", "Maximun trip time"}},
    {"Label92", {"U High On Slow:", "HV1H", "CO"}},
    {"Label94", {"U Low Off:", "LV3", "UV3"}},
    {"Label95", {"U Low Off Time:", "LV3T", "Maximun trip time"}},
    {"Label96", {"U Low On:", "LV3H", "CO"}},
    {"Label97", {"U Low Off Slow:", "LV1", "UV1"}},
    {"Label98", {"U Low Off Slow Time:", "LV1T", "Maximun trip time"}},
    {"Label99", {"U Low On Slow:", "LV1H", "CO"}},
    {"Label594", {"U Low Off Slow 2:", "LV2", "UV2"}},
    {"Label601", {"U Low Off Slow Time 2:", "LV2T", "Maximun trip time"}},
    {"Label603", {"U Low On Slow 2:", "LV2H", "CO"}},
};

const CaptionRow QofURows[] = {
    {"Label63", {"Q_Vmax", "Q4", ""}},    {"Label70", {"Q_Vmin", "Q1", ""}},
    {"Label75", {"Vmax", "V4", ""}},      {"Label74", {"Vmin", "V1", ""}},
    {"Label79", {"Upper(V2)", "V3", ""}}, {"Label77", {"Lower(V1)", "V2", ""}},
};

const CaptionRow OutputTitles[] = {
    {"Label_GetAC1", {"Output 1", "VAB", ""}},
    {"Label_GetAC2", {"Output 2", "VBC", ""}},
    {"Label_GetAC3", {"Output 3", "VAC", ""}},
};

// The voltage captions of the three AC output panels, and the labels of their per-phase view (values and
// separators).
const char *const VoltageCaptions[] = {"Label19", "Label153", "Label54"};

const char *const PerPhaseLabels[] = {
    "Label_VacR_Out",
    "Label_VacR_GridRed",
    "Label_VacR_OutRed",
    "Label_FacR_Red",
    "Label45",
    "Label46",
    "Label227",
    "Label_VacS_Out",
    "Label_VacS_GridRed",
    "Label_VacS_OutRed",
    "Label_FacS_Red",
    "Label157",
    "Label158",
    "Label241",
    "Label_VacT_Out",
    "Label_VacT_GridRed",
    "Label_VacT_OutRed",
    "Label_FacT_Red",
    "Label64",
    "Label65",
    "Label244",
};

// The controls of the voltage titles under one window, found once: a poll pass lays them out and needs no
// walk of the window for it. Found again while one is missing or gone.
struct VoltageTitleControls {
    // Guarded pointers turn null when their widget is destroyed, which makes whole fail and forces
    // a fresh lookup.
    QPointer<QWidget> Root;
    std::array<QPointer<QLabel>, std::size(VoltageCaptions)> Captions;
    std::array<QPointer<QWidget>, std::size(PerPhaseLabels)> PerPhase;

    bool whole(const QWidget *root) const {
        const auto there = [](const auto &p) { return !p.isNull(); };
        return Root == root && std::all_of(Captions.begin(), Captions.end(), there) &&
               std::all_of(PerPhase.begin(), PerPhase.end(), there);
    }
};

const VoltageTitleControls &voltageTitleControls(QWidget *root) {
    static std::unordered_map<const QWidget *, VoltageTitleControls> found;
    const auto it = found.find(root);
    if (it != found.end() && it->second.whole(root))
        return it->second;
    // Entries whose root window has been destroyed are dropped here, so the cache holds only live
    // windows.
    for (auto i = found.begin(); i != found.end();)
        i = i->second.Root ? std::next(i) : found.erase(i);
    // operator[] reuses an incomplete entry for this root or makes a new one, and every slot is
    // looked up again; a control that is not there stays null, and lay skips it.
    VoltageTitleControls &c = found[root];
    c.Root = root;
    for (std::size_t i = 0; i < c.Captions.size(); ++i)
        c.Captions[i] = root->findChild<QLabel *>(QLatin1String(VoltageCaptions[i]));
    for (std::size_t i = 0; i < c.PerPhase.size(); ++i)
        c.PerPhase[i] = root->findChild<QWidget *>(QLatin1String(PerPhaseLabels[i]));
    return c;
}

} // namespace

void ApplyVoltageTitles(QWidget *root, std::int32_t variant, bool fromRead) {
    const char *caption = nullptr;
    // Only the four known variants go on; any other number returns before a control is touched.
    switch (variant) {
    case -1:
        caption = "Voltage";
        break;
    case 0:
    case 2:
        caption = "Voltage(L-N)";
        break;
    case 1:
        caption = "Voltage(L-L)";
        break;
    default:
        return;
    }
    // A read keeps the look from before the first read, and costs a lookup once it is kept; a choice makes
    // its own look the one a close gives back.
    const auto lay = [fromRead](QWidget *w, unsigned part, auto set) {
        if (!w)
            return;
        if (fromRead)
            KeepNotReadLook(w, part);
        set(w);
        if (!fromRead)
            ReplaceNotReadLook(w, part);
    };
    const VoltageTitleControls &controls = voltageTitleControls(root);
    const QString text = QString::fromLatin1(caption);
    for (QLabel *l : controls.Captions)
        lay(l, ReadText, [&text](QWidget *w) { static_cast<QLabel *>(w)->setText(text); });
    for (QWidget *w : controls.PerPhase)
        lay(w, ReadShown, [variant](QWidget *shown) { shown->setVisible(variant == 2); });
}

void ApplyOutputTitles(QWidget *root, std::int32_t set) {
    if (set < 0 || set > 1)
        return;
    // Only columns 0 and 1 of OutputTitles are reached, so the empty third column is never shown.
    applyCaptionSet(root, OutputTitles, set, 2);
    // The panels paint their own title strip as well.
    const char *panels[] = {"Group_GetAC1", "Group_GetAC2", "Group_GetAC3"};
    // The panel names line up by index with OutputTitles, so Group_GetAC2 gets the same text as
    // Label_GetAC2, for example VBC under set 1.
    for (int i = 0; i < 3; ++i)
        SetControlCaption(root, QString::fromLatin1(panels[i]),
                          QString::fromLatin1(OutputTitles[i].Text[set]));
}

void ApplyVoltProtectionCaptions(QWidget *root, std::int32_t set) {
    applyCaptionSet(root, VoltRows, set, 3);
}

void ApplyFreqProtectionCaptions(QWidget *root, std::int32_t set) {
    applyCaptionSet(root, FreqRows, set, 3);
}

void ApplyQofUCaptions(QWidget *root, std::int32_t set) {
    applyCaptionSet(root, QofURows, set, 2);
}

void ApplyFanFailWidths(QWidget *root, std::int32_t fanFailOption) {
    struct Widths {
        int Panel, Title, Inner, Outer;
    };
    // Row 0 fits the narrow fan-failure panel and row 1 the wide one; the bounds check below keeps
    // the index inside the table.
    const Widths table[] = {{150, 155, 140, 140}, {280, 280, 265, 265}};
    if (fanFailOption < 0 || fanFailOption > 1)
        return;
    const Widths &w = table[fanFailOption];
    SetControlWidth(root, "Group_FanFail", w.Panel);
    SetControlWidth(root, "Label_FanFailTitle", w.Title);
    SetControlWidth(root, "Group_FanInt", w.Inner);
    SetControlWidth(root, "Group_FanOut", w.Outer);
}

void ApplyVacProtectMode(QWidget *root, std::int32_t mode) {
    if (mode < 0 || mode > 3)
        return;
    // Mode 0 keeps the narrow panel; modes 1 to 3 use the wide one.
    const int width = mode == 0 ? 255 : 520;
    SetControlWidth(root, "Group_UacProtection", width);
    SetControlWidth(root, "Label_UacProtection", width);
    // In the narrow panel the second slow stage lies beyond the right edge; it is left as it was.
    if (mode == 1)
        SetControlShown(root, "GroupBox39", true);
    else if (mode > 1)
        SetControlShown(root, "GroupBox39", false);
    // Modes map to caption sets 0, 0, 1, 2: mode 3, for example, gives the OV2 style captions,
    // while mode 1 keeps the long texts.
    ApplyVoltProtectionCaptions(root, mode == 0 ? 0 : mode - 1);
}

} // namespace hvn
