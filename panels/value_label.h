#pragma once
// Value labels keep their colour state explicitly (a dynamic property), so the stale marking and the
// device selection find every label that shows a read value (blue) or a queued write (red).
#include <QLabel>
#include <functional>
#include <vector>

namespace hvn {

enum class ValueColour { None = 0, Blue, Red, Green };

// Sets the state and paints the label's text in that colour. None restores the default text colour.
// Lifts a stale mark: the colour is meant from now on.
void SetValueColour(QLabel *label, ValueColour colour);
ValueColour GetValueColour(const QLabel *label);
// A freshly read value: the text in blue.
void ShowValue(QLabel *label, const QString &text);
// A value whose write is queued: the label turns red.
void MarkQueued(QLabel *label);
// A value no longer read: "??" in red, marked so that the next value read into it shows live again
// (a queued write's red is kept by a read).
void MarkStale(QLabel *label);
bool IsMarkedStale(const QLabel *label);
// Every label still marked stale whose text a read has since replaced turns blue. Readers write label
// texts in many ways; they all replace the "??", so this needs none of them to know about the marking.
// Labels of a window that holds its values stay as they are.
void ShowRefilledValuesLive();
// A read wrote the label's text. Only labels of panels shown are looked at after each poll item; one a read
// fills in a panel not shown (an item of a shown panel may fill others) is named this way.
void NoteRefilled(QLabel *label);
// The labels that the walk after each poll item looks at, one entry as each is held there.
std::vector<const QLabel *> StaleLabelEntries();

// The device shown changes: every value label below root that shows what a device gave (a read in blue, a
// queued write or a refused read in red) is marked stale, and every control below root that ShowsDeviceState
// names takes back its look from before the first read. With hold, a read still under way for the last
// device may yet fill labels: until ReleaseHeldValues no label of root's window turns blue (one asked to is
// marked stale with the text it was given), so nothing of the last device shows live under the new one.
void ForgetShownValues(QWidget *root, bool hold);
// The new device is addressed: every label below root that a read filled while its values were held shows
// "??" again, and reads show live from now on.
void ReleaseHeldValues(QWidget *root);
// True while the window of w holds its values: what a read brings now came from the device shown before.
bool ValuesHeld(const QWidget *w);

// A control whose look a read sets besides its text (a flag's colour, a radio's or check box's check, the
// choice a combo box shows): it takes back the look it has now whenever ForgetShownValues or
// ReleaseHeldValues reaches it. Called once per control before its first read, so the look kept is the
// one before any read. Nothing is posted: the control's signals are blocked meanwhile.
void ShowsDeviceState(QWidget *control);
// The same for a look only its page can give (a switch picture): reset runs while control lives.
void ShowsDeviceState(QWidget *control, std::function<void()> reset);

// The parts of a control a read may set besides a value label's text in blue.
enum ReadPart : unsigned {
    ReadText = 1,      // a text in any colour
    ReadColour = 2,    // a colour that is no value colour (a flag's, a green label's)
    ReadShown = 4,     // shown or hidden
    ReadEnabled = 8,   // enabled or not
    ReadPosition = 16, // where it stands
    ReadWidth = 32,
    ReadItems = 64 // a combo box's items and its choice
};
// A read is about to set these parts of control: the look they have now, before the first read, is kept,
// and ForgetShownValues and ReleaseHeldValues give it back (then forget it, so the next read keeps the look
// of that time). Whatever a read writes through this is forgotten with the device, also on a control added
// later. A value label marked stale keeps its "??": that is a value's look once it is no longer read.
void KeepNotReadLook(QWidget *control, unsigned parts);
// A mode or view choice has just laid out these parts of control: what the device is forgotten with gives
// back their look of now, as a window that never read shows it under that choice. A part no read has kept
// is left to the next read to keep.
void ReplaceNotReadLook(QWidget *control, unsigned parts);
void SetReadShown(QWidget *control, bool shown);
void SetReadEnabled(QWidget *control, bool enabled);

// Flag labels show a bit by their colour: 250 red when set, the button-face colour when clear, silver before
// the first read. Kept apart from ValueColour, so the stale marking never touches them.
enum class FlagColour { None = 0, Silver, Set, Clear };
void SetFlagColour(QLabel *label, FlagColour colour);
FlagColour GetFlagColour(const QLabel *label);

// A label for a device value: plain text (device text is never rich text), blue from the start.
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget *parent = nullptr, const QString &text = QStringLiteral("??"));
};

// A label or radio button whose caption the language table translates carries Tag 1.
void SetCaptionTag(QWidget *w, int tag);
int CaptionTag(const QWidget *w);

} // namespace hvn
