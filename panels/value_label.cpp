#include "panels/value_label.h"

#include "panels/group_panel.h"
#include "panels/shown_from.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace hvn {

namespace {
const char *const ColourProperty = "hvnValueColour";
const char *const TagProperty = "Tag";
const char *const FlagProperty = "hvnFlagColour";
const char *const StateProperty = "hvnShowsDeviceState";
const QString StaleText = QStringLiteral("??");

// The labels marked stale and not yet refilled (one GUI thread). They are kept by the group panel they sit
// in: a read fills only labels of panels shown, so after each poll item only those are looked at, and a
// device change that marks every label of every page leaves polling as cheap as before.
struct StaleGroup {
    QPointer<QWidget> Panel; // null for labels outside any group panel
    bool InPanel = false;
    std::vector<QPointer<QLabel>> Labels;
};

struct StaleMarks {
    // The mark itself; the pointer guards against a new label at a freed label's address.
    std::unordered_map<const QLabel *, QPointer<QLabel>> Marked;
    std::vector<StaleGroup> Groups;
    // The labels a group holds. A label's mark goes with a colour painted on purpose while its "??" stays
    // in the group until its text changes, so it is held there once however often it is marked again.
    std::unordered_map<const QLabel *, QPointer<QLabel>> Listed;
    std::unordered_map<const QWidget *, std::size_t> GroupOf;
    std::vector<QPointer<QLabel>> Refilled; // by NoteRefilled, whatever their panel
};

StaleMarks &staleMarks() {
    static StaleMarks marks;
    return marks;
}

// Windows whose values are held.
std::vector<QPointer<QWidget>> &heldWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

struct StateReset {
    QPointer<QWidget> Control;
    std::function<void()> Reset; // none: the look kept below
    int Look = 0;                // the flag colour, the check (0/1) or the combo's item at registration
};

std::vector<StateReset> &stateResets() {
    static std::vector<StateReset> resets;
    return resets;
}

// A control's look from before the first read set the parts named.
struct NotReadLook {
    QPointer<QWidget> Control;
    unsigned Parts = 0;
    QString Text;
    QVariant Colour, Flag;
    QPalette Palette;
    bool Hidden = false;
    bool Enabled = true;
    QPoint Position;
    int Width = 0;
    QStringList Items;
    int Index = -1;
};

struct NotReadLooks {
    std::vector<NotReadLook> Looks;
    std::unordered_map<const QWidget *, std::size_t> At;
};

NotReadLooks &notReadLooks() {
    static NotReadLooks looks;
    return looks;
}

QColor colourOf(ValueColour c) {
    switch (c) {
    case ValueColour::Blue:
        return QColor(0, 0, 255);
    case ValueColour::Red:
        return QColor(255, 0, 0);
    case ValueColour::Green:
        return QColor(0, 128, 0);
    case ValueColour::None:
        break;
    }
    return QColor();
}

bool heldIn(const QWidget *w) {
    const std::vector<QPointer<QWidget>> &held = heldWindows();
    if (held.empty())
        return false;
    const QWidget *window = w->window();
    return std::any_of(held.begin(), held.end(),
                       [window](const QPointer<QWidget> &h) { return h == window; });
}

void setHeld(QWidget *window, bool held) {
    std::vector<QPointer<QWidget>> &windows = heldWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const QPointer<QWidget> &h) { return !h || h == window; }),
                  windows.end());
    if (held)
        windows.emplace_back(window);
}

void paint(QLabel *label, ValueColour colour) {
    label->setProperty(ColourProperty, static_cast<int>(colour));
    if (colour == ValueColour::None) {
        label->setPalette(QPalette());
        return;
    }
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colourOf(colour));
    label->setPalette(pal);
}

QWidget *groupPanelOf(const QWidget *w) {
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<GroupPanel *>(p))
            return p;
    return nullptr;
}

// Labels from `from` on leave their group.
void unlist(StaleMarks &marks, std::vector<QPointer<QLabel>> &labels, std::size_t from) {
    for (std::size_t i = from; i < labels.size(); ++i)
        if (labels[i])
            marks.Listed.erase(labels[i].data());
    labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(from), labels.end());
}

StaleGroup &groupOf(StaleMarks &marks, QLabel *label) {
    QWidget *panel = groupPanelOf(label);
    const auto it = marks.GroupOf.find(panel);
    if (it != marks.GroupOf.end()) {
        StaleGroup &g = marks.Groups[it->second];
        if (g.InPanel == (panel != nullptr) && g.Panel == panel)
            return g;
        // The panel it was made for is gone and another stands at its address.
        unlist(marks, g.Labels, 0);
        g = StaleGroup{panel, panel != nullptr, {}};
        return g;
    }
    marks.GroupOf.emplace(panel, marks.Groups.size());
    marks.Groups.push_back(StaleGroup{panel, panel != nullptr, {}});
    return marks.Groups.back();
}

void unmark(const QLabel *label) {
    StaleMarks &marks = staleMarks();
    if (!marks.Marked.empty())
        marks.Marked.erase(label);
}

// Red and waiting for a read to fill it; the text stays as it is.
void markStaleKeepingText(QLabel *label) {
    paint(label, ValueColour::Red);
    if (IsMarkedStale(label))
        return;
    StaleMarks &marks = staleMarks();
    marks.Marked[label] = label;
    QPointer<QLabel> &listed = marks.Listed[label];
    if (listed)
        return;
    listed = label;
    groupOf(marks, label).Labels.emplace_back(label);
}

bool below(const QWidget *root, const QWidget *w) {
    return w == root || root->isAncestorOf(w);
}

void uncheckable(QAbstractButton *button, bool checked) {
    const QSignalBlocker block(button);
    QButtonGroup *group = button->group();
    const QSignalBlocker blockGroup(group);
    const bool groupExclusive = group && group->exclusive();
    if (group)
        group->setExclusive(false);
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
    if (group)
        group->setExclusive(groupExclusive);
}

void resetLook(QWidget *control, int look) {
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        if (combo->currentIndex() == look)
            return;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(look);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        UnmarkReadFrom(button);
        if (button->isChecked() != (look != 0))
            uncheckable(button, look != 0);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        if (GetFlagColour(label) != static_cast<FlagColour>(look))
            SetFlagColour(label, static_cast<FlagColour>(look));
    }
}

int lookOf(QWidget *control) {
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentIndex();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isChecked() ? 1 : 0;
    if (auto *label = qobject_cast<QLabel *>(control))
        return static_cast<int>(GetFlagColour(label));
    return 0;
}

void keepPart(NotReadLook &k, unsigned part) {
    QWidget *w = k.Control;
    k.Parts |= part;
    switch (part) {
    case ReadText:
        if (auto *l = qobject_cast<QLabel *>(w))
            k.Text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            k.Text = b->text();
        break;
    case ReadColour:
        k.Colour = w->property(ColourProperty);
        k.Flag = w->property(FlagProperty);
        k.Palette = w->palette();
        break;
    case ReadShown:
        k.Hidden = w->isHidden();
        break;
    case ReadEnabled:
        k.Enabled = w->isEnabled();
        break;
    case ReadPosition:
        k.Position = w->pos();
        break;
    case ReadWidth:
        k.Width = w->width();
        break;
    case ReadItems:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            k.Items.clear();
            for (int i = 0; i < combo->count(); ++i)
                k.Items << combo->itemText(i);
            k.Index = combo->currentIndex();
        }
        break;
    }
}

void giveBack(const NotReadLook &k) {
    QWidget *w = k.Control;
    auto *label = qobject_cast<QLabel *>(w);
    // A value no longer read shows the stale "??".
    const bool stale = label && IsMarkedStale(label);
    if ((k.Parts & ReadText) && !stale) {
        if (label)
            label->setText(k.Text);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(k.Text);
    }
    if ((k.Parts & ReadColour) && !stale) {
        w->setProperty(ColourProperty, k.Colour);
        w->setProperty(FlagProperty, k.Flag);
        w->setPalette(k.Palette);
    }
    if (k.Parts & ReadShown)
        w->setHidden(k.Hidden);
    if (k.Parts & ReadEnabled)
        w->setEnabled(k.Enabled);
    if (k.Parts & ReadPosition)
        w->move(k.Position);
    if (k.Parts & ReadWidth) {
        const QSize was = w->size();
        w->resize(k.Width, w->height());
        // A widget not shown hears of its size only once shown: what the width shows or parks (a cell beyond
        // the right edge) follows now, as in a window that never read.
        if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resized(w->size(), was);
            QCoreApplication::sendEvent(w, &resized);
        }
    }
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && (k.Parts & ReadItems)) {
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(k.Items);
        combo->setCurrentIndex(k.Index);
    }
}

// Every kept look below root is given back and forgotten.
void giveBackNotReadLooks(const QWidget *root) {
    NotReadLooks &looks = notReadLooks();
    if (looks.Looks.empty())
        return;
    std::vector<NotReadLook> kept;
    for (const NotReadLook &k : looks.Looks) {
        if (!k.Control)
            continue;
        if (below(root, k.Control))
            giveBack(k);
        else
            kept.push_back(k);
    }
    looks.Looks = std::move(kept);
    looks.At.clear();
    for (std::size_t i = 0; i < looks.Looks.size(); ++i)
        looks.At[looks.Looks[i].Control.data()] = i;
}

void resetShownState(QWidget *root) {
    std::vector<StateReset> &resets = stateResets();
    resets.erase(std::remove_if(resets.begin(), resets.end(), [](const StateReset &r) { return !r.Control; }),
                 resets.end());
    // A reset may register more controls; walk by index.
    for (std::size_t i = 0; i < resets.size(); ++i) {
        QWidget *control = resets[i].Control;
        if (!control || !below(root, control))
            continue;
        if (resets[i].Reset)
            std::function<void()>(resets[i].Reset)();
        else
            resetLook(control, resets[i].Look);
    }
    // Last: what a read set of a control goes back to its look before that read.
    giveBackNotReadLooks(root);
}
} // namespace

void SetValueColour(QLabel *label, ValueColour colour) {
    // While a window holds its values, whatever a read brings came from the device shown before.
    if (colour == ValueColour::Blue && heldIn(label)) {
        markStaleKeepingText(label);
        return;
    }
    unmark(label);
    paint(label, colour);
}

ValueColour GetValueColour(const QLabel *label) {
    const QVariant v = label->property(ColourProperty);
    return v.isValid() ? static_cast<ValueColour>(v.toInt()) : ValueColour::None;
}

void ShowValue(QLabel *label, const QString &text) {
    label->setText(text);
    SetValueColour(label, ValueColour::Blue);
}

void MarkQueued(QLabel *label) {
    SetValueColour(label, ValueColour::Red);
}

void MarkStale(QLabel *label) {
    label->setText(StaleText);
    markStaleKeepingText(label);
}

bool IsMarkedStale(const QLabel *label) {
    const StaleMarks &marks = staleMarks();
    if (marks.Marked.empty())
        return false;
    const auto it = marks.Marked.find(label);
    return it != marks.Marked.end() && it->second;
}

namespace {
// True when the label no longer waits: gone, painted on purpose since, or refilled and now live.
bool refilled(const QPointer<QLabel> &l) {
    QLabel *label = l.data();
    if (!label)
        return true;
    // Still "??": waiting, or painted on purpose since and dropped once its text changes. The marking's own
    // "??" shares its characters, so most labels are told apart without a compare.
    const QString text = label->text();
    if (text.constData() == StaleText.constData() || text == StaleText)
        return false;
    // Painted on purpose since (a queued write, the recovery marking): no longer waiting.
    if (!IsMarkedStale(label))
        return true;
    if (heldIn(label))
        return false;
    SetValueColour(label, ValueColour::Blue);
    return true;
}

void dropRefilled(std::vector<QPointer<QLabel>> &labels) {
    labels.erase(std::remove_if(labels.begin(), labels.end(), refilled), labels.end());
}

// A group's labels that no longer wait leave it; each was held in no other group.
void dropRefilledOfGroup(StaleMarks &marks, std::vector<QPointer<QLabel>> &labels) {
    const auto kept =
        std::partition(labels.begin(), labels.end(), [](const QPointer<QLabel> &l) { return !refilled(l); });
    unlist(marks, labels, static_cast<std::size_t>(kept - labels.begin()));
}
} // namespace

void ShowRefilledValuesLive() {
    StaleMarks &marks = staleMarks();
    if (marks.Marked.empty())
        return;
    dropRefilled(marks.Refilled);
    marks.Refilled.clear();
    for (StaleGroup &g : marks.Groups) {
        if (g.Labels.empty())
            continue;
        // Labels of a panel not shown are not read (but for those named by NoteRefilled); they wait.
        if (g.InPanel && (!g.Panel || g.Panel->isHidden())) {
            if (!g.Panel)
                unlist(marks, g.Labels, 0);
            continue;
        }
        dropRefilledOfGroup(marks, g.Labels);
    }
}

void NoteRefilled(QLabel *label) {
    StaleMarks &marks = staleMarks();
    if (!marks.Marked.empty() && IsMarkedStale(label))
        marks.Refilled.emplace_back(label);
}

std::vector<const QLabel *> StaleLabelEntries() {
    std::vector<const QLabel *> entries;
    for (const StaleGroup &g : staleMarks().Groups)
        for (const QPointer<QLabel> &l : g.Labels)
            if (l)
                entries.push_back(l.data());
    return entries;
}

void ForgetShownValues(QWidget *root, bool hold) {
    // Marks of labels gone since.
    for (auto *map : {&staleMarks().Marked, &staleMarks().Listed})
        for (auto it = map->begin(); it != map->end();)
            it = it->second ? std::next(it) : map->erase(it);
    // First: a look given back may be a value label's blue, which is then marked as every other.
    resetShownState(root);
    for (QLabel *l : root->findChildren<QLabel *>()) {
        const ValueColour colour = GetValueColour(l);
        // Plain labels painted red or green are captions telling how a command went, not device values.
        if (colour == ValueColour::Blue || (colour == ValueColour::Red && qobject_cast<ValueLabel *>(l)))
            MarkStale(l);
    }
    if (hold)
        setHeld(root->window(), true);
}

void ReleaseHeldValues(QWidget *root) {
    QWidget *window = root->window();
    if (!heldIn(window))
        return;
    setHeld(window, false);
    for (const StaleGroup &g : staleMarks().Groups)
        for (const QPointer<QLabel> &l : g.Labels)
            if (l && below(root, l) && IsMarkedStale(l) && l->text() != StaleText)
                l->setText(StaleText);
    // What the held read set of flags, checks and choices was the last device's too.
    resetShownState(root);
}

bool ValuesHeld(const QWidget *w) {
    return w && heldIn(w);
}

void ShowsDeviceState(QWidget *control) {
    if (!control || control->property(StateProperty).isValid())
        return;
    control->setProperty(StateProperty, true);
    stateResets().push_back(StateReset{control, {}, lookOf(control)});
}

void ShowsDeviceState(QWidget *control, std::function<void()> reset) {
    if (control)
        stateResets().push_back(StateReset{control, std::move(reset), 0});
}

void KeepNotReadLook(QWidget *control, unsigned parts) {
    if (!control)
        return;
    NotReadLooks &looks = notReadLooks();
    // Called at every read: a lookup, no allocation, once the control is kept.
    auto it = looks.At.find(control);
    if (it == looks.At.end()) {
        it = looks.At.emplace(control, looks.Looks.size()).first;
        looks.Looks.emplace_back();
    }
    NotReadLook &k = looks.Looks[it->second];
    // New, or another control stands at the address of one gone.
    if (k.Control != control) {
        k = NotReadLook();
        k.Control = control;
    }
    for (unsigned part = 1; part <= ReadItems; part <<= 1)
        if ((parts & part) && !(k.Parts & part))
            keepPart(k, part);
}

void ReplaceNotReadLook(QWidget *control, unsigned parts) {
    NotReadLooks &looks = notReadLooks();
    const auto it = looks.At.find(control);
    if (it == looks.At.end())
        return;
    NotReadLook &k = looks.Looks[it->second];
    if (k.Control != control)
        return;
    for (unsigned part = 1; part <= ReadItems; part <<= 1)
        if (parts & k.Parts & part)
            keepPart(k, part);
}

void SetReadShown(QWidget *control, bool shown) {
    if (!control)
        return;
    KeepNotReadLook(control, ReadShown);
    control->setVisible(shown);
}

void SetReadEnabled(QWidget *control, bool enabled) {
    if (!control)
        return;
    KeepNotReadLook(control, ReadEnabled);
    control->setEnabled(enabled);
}

ValueLabel::ValueLabel(QWidget *parent, const QString &text) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    SetValueColour(this, ValueColour::Blue);
}

void SetFlagColour(QLabel *label, FlagColour colour) {
    label->setProperty(FlagProperty, static_cast<int>(colour));
    QPalette pal = label->palette();
    switch (colour) {
    case FlagColour::Set:
        pal.setColor(QPalette::WindowText, QColor(250, 0, 0));
        break;
    case FlagColour::Clear:
        pal.setColor(QPalette::WindowText, QPalette().color(QPalette::Button));
        break;
    case FlagColour::Silver:
        pal.setColor(QPalette::WindowText, QColor(192, 192, 192));
        break;
    case FlagColour::None:
        pal = QPalette();
        break;
    }
    label->setPalette(pal);
}

FlagColour GetFlagColour(const QLabel *label) {
    const QVariant v = label->property(FlagProperty);
    return v.isValid() ? static_cast<FlagColour>(v.toInt()) : FlagColour::None;
}

void SetCaptionTag(QWidget *w, int tag) {
    w->setProperty(TagProperty, tag);
}

int CaptionTag(const QWidget *w) {
    const QVariant v = w->property(TagProperty);
    return v.isValid() ? v.toInt() : 0;
}

} // namespace hvn
