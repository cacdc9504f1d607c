#pragma once
// A user's click on a control as the window system delivers it: press and release on the control, where a
// check box or radio button takes it (beside its indicator). A bare press commits nothing.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace hvn::test {

inline void UserClick(QWidget *w, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w, button, {}, QPoint(4, w->height() / 2));
}

// A click on the title bar's close button: the window system asks the shown top-level window to close.
// True when the window took the close.
inline bool UserCloses(QWidget *top) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(top->windowHandle(), &close);
    return close.isAccepted();
}

} // namespace hvn::test
