#pragma once
// A control that would queue a write while no connection is open queues nothing: the next Connect empties
// the slot, so the device would never get it. It says why and shows nothing it did not reach, so what a
// control's own click changes (a radio's or a box's check, a combo box's item) is put back.
class QAbstractButton;
class QComboBox;
class QWidget;

namespace hvn {

class Modbus;

// True while a connection is open. Otherwise says so ("Please Connect to Inverters first") and puts the
// control back to what it showed when the user's action began; quiet: only puts it back.
bool ConnectionOpenFor(const Modbus &bus, QWidget *control, bool quiet = false);

// What a button shows at its press (its check and the radio it would take the check from), so a click that
// posts nothing can show it again.
void NoteShownAtPress(QAbstractButton *button);
bool CheckedAtPress(const QAbstractButton *button);
void ShowAsAtPress(QAbstractButton *button);

// Keeps the item a combo box shows when a user's press, key or wheel on it begins (a choice changes the
// item before it is reported); calls after the first do nothing.
void NoteItemAtUse(QComboBox *combo);

} // namespace hvn
