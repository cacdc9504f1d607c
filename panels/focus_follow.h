#pragma once
// A control that takes the keyboard focus by a key or a click shows whole in every scroll area around it:
// the page's and a panel's scrolling body. Qt's scroll area follows only Tab pressed inside it, and an edit
// only as far as its cursor, so a control reached from outside the page (Shift+Tab from the top strip) or
// clicked where it shows in part would take the next key out of sight. A click moves nothing while the
// button is down, so what was pressed stays under the pointer (a combo's list would otherwise take the
// release for a choice); the clicked control is shown once the click, and the list or menu it opened,
// has ended. The window's activation and the focus coming back from a closed dialog, or from a list or
// menu no click on a control opened, move nothing: the user may have scrolled away on purpose.
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace hvn {

class FocusFollow : public QObject {
public:
    // Watches the application's focus events for the controls below window, so a control made later is
    // followed too; owned by window.
    explicit FocusFollow(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showClickedOnceEnded();

    QWidget *Window;
    QPointer<QWidget> Clicked; // focused by, or pressed in, a click not yet ended
};

// The control the user sees focused: a compound control (an editable combo box, a spin box) whose part
// holds the focus for it.
QWidget *controlOf(QWidget *focused);

// The part of the control its parents below content leave uncovered, in content's coordinates.
QRect uncoveredIn(const QWidget *control, const QWidget *content);

// Scrolls every scroll area around the focused widget, innermost first, so that the control it belongs to
// shows whole, or from its top left where it is larger than an area's view.
void ShowFocusedControl(QWidget *focused);

// The scroll value that shows the span [start, start + length) of the content in a window of the given
// size, moved as little as it can from value; the span's start wins where it does not fit.
int ScrollValueShowing(int value, int start, int length, int window);

} // namespace hvn
