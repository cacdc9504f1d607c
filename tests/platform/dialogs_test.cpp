// Message boxes are wide enough that the window manager shows their title whole.
#include "platform/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs show on a box and reports the width the shown box had.
int shownWidth(const std::function<void(hvn::WidgetDialogs &)> &show) {
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        width = box->width();
        box->done(QMessageBox::Ok);
    });
    hvn::WidgetDialogs dialogs;
    show(dialogs);
    return width;
}

} // namespace

TEST(Dialogs, ShortTextLeavesTheTitleRoomBesideTheTitleBarButtons) {
    const QString title = QStringLiteral("Helvarion Service Tool V1.2.3");
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    const int withMessage =
        shownWidth([&](hvn::WidgetDialogs &d) { d.message(QStringLiteral("OK"), title); });
    EXPECT_GT(withMessage, titleWidth + 100);
    const int withQuestion =
        shownWidth([&](hvn::WidgetDialogs &d) { d.question(QStringLiteral("Go?"), title, true); });
    EXPECT_GT(withQuestion, titleWidth + 100);
}
