// The status bar at the window sizes a technician's laptop gives it: every panel on screen, and a text
// too long for its panel cut with "…" and readable whole as the panel's tooltip.
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

// What each panel shows on a busy line: long texts where the program writes long ones.
const QString Texts[12] = {
    QStringLiteral("ID: 254"),
    QStringLiteral("928900000"),
    QStringLiteral("Poll_MaxApparentPowerQ480ZK"),
    QStringLiteral("1234567"),
    QStringLiteral("COM Close"),
    QStringLiteral("NoRx/Error:12345/678"),
    QStringLiteral("Idc:10 ; P:10 ; E:100 ; Iac:10 ; V:10"),
    QStringLiteral("Type:0x2A3F"),
    QStringLiteral("Ind- 0.1% , Unlock"),
    QStringLiteral("5 rows - logging stopped: ttyHVN0: Input/output error"),
    QStringLiteral("SNR: -12"),
    QStringLiteral("Exception:3 (ID7 F3 40001 code 2)"),
};

// The width QLabel draws a left-aligned text in: inside its frame and margin, after its indent (half an
// "x" when none is set and the label has a frame).
int textRoom(const QLabel *label) {
    const int indent = label->indent() >= 0 ? label->indent()
                       : label->frameWidth() > 0
                           ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                           : 0;
    return label->contentsRect().width() - 2 * label->margin() - indent;
}

TEST(StatusBar, EveryPanelOnScreenAndLongTextsElidedWithTheWholeTextAsTooltip) {
    static_assert(hvn::Modbus::StatusExceptions == 11);
    const QSize sizes[] = {{800, 600}, {1024, 768}, {1366, 768}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(size.width());
        hvn::test::TempConfigRoot root;
        hvn::ScriptedDialogs dlg;
        hvn::ScopedDialogs use(dlg);
        hvn::TForm_Main form(root.path());
        form.resize(size);
        form.show();
        QApplication::processEvents();
        ASSERT_EQ(form.width(), size.width());
        for (int panel = 0; panel < 12; ++panel)
            form.setStatusText(panel, Texts[panel]);
        QApplication::processEvents();

        std::vector<QRect> placed;
        for (int panel = 0; panel < 12; ++panel) {
            SCOPED_TRACE(panel);
            auto *label = form.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible());
            const QRect r(label->mapTo(&form, QPoint(0, 0)), label->size());
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), form.width() - 1);
            EXPECT_LE(r.bottom(), form.height() - 1);
            EXPECT_GE(r.top(), form.StatusBar->mapTo(&form, QPoint(0, 0)).y());
            EXPECT_GT(r.width(), 0);
            for (const QRect &other : placed)
                EXPECT_FALSE(r.intersects(other));
            placed.push_back(r);

            EXPECT_EQ(form.statusText(panel), Texts[panel]);
            const QFontMetrics fm = label->fontMetrics();
            const int room = textRoom(label);
            if (fm.horizontalAdvance(Texts[panel]) <= room) {
                EXPECT_EQ(label->text(), Texts[panel]);
                continue;
            }
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_TRUE(Texts[panel].startsWith(label->text().chopped(1))) << label->text().toStdString();
            EXPECT_LE(fm.horizontalAdvance(label->text()), room);
            EXPECT_TRUE(label->toolTip().contains(Texts[panel])) << label->toolTip().toStdString();
        }
    }
}

} // namespace
