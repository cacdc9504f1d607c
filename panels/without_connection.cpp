/*
 * Lets a control that acted while no connection was open put back what the user's action changed.
 * Dynamic properties on each control hold what it showed when the action began. For buttons this
 * is its check and the checked peer, taken by NoteShownAtPress. For combo boxes a filter,
 * installed once by NoteItemAtUse, takes the index at each press, key or wheel. ConnectionOpenFor
 * restores that look with signals blocked when the host is closed. A control with no record is
 * left as it is.
 */
#include "panels/without_connection.h"

#include "link/modbus.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QVariant>

namespace hvn {

namespace {

// Names of properties kept on the controls themselves, so each record lives and dies with its
// control.
constexpr const char *CheckedAtPressProperty = "hvnShownCheckedAtPress";
constexpr const char *PartnerAtPressProperty = "hvnShownPartnerAtPress";
constexpr const char *ItemAtUseProperty = "hvnShownItemAtUse";
constexpr const char *NotesItemProperty = "hvnNotesItemAtUse";

// Runs before the box handles the event, so the item is the one shown before the user's choice.
class ItemAtUse : public QObject {
public:
    explicit ItemAtUse(QComboBox *combo) : QObject(combo) { combo->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type t = event->type();
        // These are the events that can change a combo box's choice; the index is taken before the
        // box handles them.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress ||
            t == QEvent::Wheel)
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                combo->setProperty(ItemAtUseProperty, combo->currentIndex());
        return false;
    }
};

void showItemAtUse(QComboBox *combo) {
    const QVariant item = combo->property(ItemAtUseProperty);
    if (!item.isValid() || combo->currentIndex() == item.toInt())
        return;
    // Blocked so that putting the item back is not reported as a new choice.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(item.toInt());
}

} // namespace

bool ConnectionOpenFor(const Modbus &bus, QWidget *control, bool quiet) {
    if (bus.host().connectionOpen())
        return true;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        ShowAsAtPress(button);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        showItemAtUse(combo);
    if (!quiet)
        dialogs().message(QStringLiteral("Please Connect to Inverters first"));
    return false;
}

void NoteShownAtPress(QAbstractButton *button) {
    // A radio's own group: several pairs may share one parent.
    QList<QAbstractButton *> peers;
    const QButtonGroup *group = button->group();
    if (group && group->exclusive())
        peers = group->buttons();
    else if (!group && button->autoExclusive() && button->parentWidget())
        for (QAbstractButton *other :
             button->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (other->autoExclusive())
                peers << other;
    QAbstractButton *partner = nullptr;
    // The partner is the peer holding the check at press. There is none when the clicked radio
    // already had it or when no radio was checked.
    for (QAbstractButton *other : peers)
        if (other != button && other->isChecked())
            partner = other;
    button->setProperty(CheckedAtPressProperty, button->isChecked());
    // A QPointer turns into null if the partner is deleted before the restore, so ShowAsAtPress
    // falls through to unchecking the button itself.
    button->setProperty(PartnerAtPressProperty, QVariant::fromValue(QPointer<QObject>(partner)));
}

bool CheckedAtPress(const QAbstractButton *button) {
    return button->property(CheckedAtPressProperty).toBool();
}

void ShowAsAtPress(QAbstractButton *button) {
    const QVariant checked = button->property(CheckedAtPressProperty);
    if (!checked.isValid() || button->isChecked() == checked.toBool())
        return;
    const QSignalBlocker block(button);
    // Example: A is checked and the user clicks B. B's record is false and its partner is A, so
    // checking A again unchecks B.
    if (auto *partner = qobject_cast<QAbstractButton *>(
            button->property(PartnerAtPressProperty).value<QPointer<QObject>>().data())) {
        // Checking the partner takes the check from the clicked radio.
        const QSignalBlocker blockPartner(partner);
        partner->setChecked(true);
        return;
    }
    // Neither radio had the check: an exclusive group refuses to uncheck the clicked one.
    QButtonGroup *group = button->group();
    const bool groupExclusive = group && group->exclusive();
    // Both kinds of exclusivity are turned off only around setChecked and then restored.
    if (group)
        group->setExclusive(false);
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked.toBool());
    button->setAutoExclusive(exclusive);
    if (group)
        group->setExclusive(groupExclusive);
}

void NoteItemAtUse(QComboBox *combo) {
    // The flag stops a second call from installing another filter.
    if (!combo || combo->property(NotesItemProperty).toBool())
        return;
    combo->setProperty(NotesItemProperty, true);
    new ItemAtUse(combo);
}

} // namespace hvn
