#pragma once
// A user's click on a control as the window system delivers it: press and release on the control, where a
// check box or radio button takes it (beside its indicator). A bare press commits nothing.
#include <QTest>
#include <QWidget>

namespace hvn::test {

inline void UserClick(QWidget *w, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w, button, {}, QPoint(4, w->height() / 2));
}

} // namespace hvn::test
