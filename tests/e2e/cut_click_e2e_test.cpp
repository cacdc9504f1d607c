// A press on a combo box the page shows in part, a tremor of the pointer and the release, as a technician
// clicks at the edge of the view: the list opens where it was pressed and stays open, the page under it
// stays while it is open, and the device gets no write. The first family's pages in the Standard mode, the
// bundled chain on a pseudo-terminal.
#include "tests/mainwindow/control_sight.h"
#include "tests/support/bundled_program.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace {

class CutClickProgram : public hvn::test::BundledProgram {};

constexpr int SelectorRegister = 800; // as the frame carries it

TEST_F(CutClickProgram, AComboCutByThePageEdgeOpensItsListAndWritesNothing) {
    const struct {
        QWidget *hvn::TForm_Main::*Sheet;
        const char *Combo;
        bool LeftEdge; // else the right one
    } cases[] = {{&hvn::TForm_Main::TabSheet2, "Combo_Country", true},
                 {&hvn::TForm_Main::TabSheet3, "Combo_HVRT_Mode", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Combo);
        start(QStringLiteral("Standard"));
        ASSERT_FALSE(HasFatalFailure());
        Form->resize(1366, 768);
        Form->show();
        Dialogs.Inputs = {QStringLiteral("9826")};
        Form->PageControl->setCurrentWidget(Form.get()->*c.Sheet);
        auto *combo = Form->findChild<QComboBox *>(QLatin1String(c.Combo));
        ASSERT_TRUE(combo && combo->isVisible());
        std::size_t from = 0;
        QString value, shown;
        bool listOpen = false;
        bool scrolledWithListOpen = false;
        run([&](int pass) {
            if (pass == 2) {
                // Only 30 px of it show, at the page's edge.
                auto *area = Form->PageControl->currentWidget()->findChild<QScrollArea *>();
                QScrollBar *bar = area->horizontalScrollBar();
                const int x = combo->mapTo(area->viewport(), QPoint(0, 0)).x();
                bar->setValue(bar->value() + x -
                              (c.LeftEdge ? 30 - combo->width() : area->viewport()->width() - 30));
                shown = QStringLiteral("%1 px shown").arg(hvn::test::seenPart(combo).width());
                value = combo->currentText();
                from = Chain.log().entries().size();
                QWindow *window = Form->windowHandle();
                const QPoint at = hvn::test::seenPart(combo).center();
                const std::vector<int> pressedAt = hvn::test::barValues(combo);
                QTest::mousePress(window, Qt::LeftButton, {}, at, 20000);
                QTest::mouseMove(window, at + QPoint(0, 1), 20);
                QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(0, 1), 30);
                QApplication::processEvents();
                listOpen = QApplication::activePopupWidget() != nullptr;
                // The list stands where the combo was pressed: the page under it stays.
                scrolledWithListOpen = listOpen && hvn::test::barValues(combo) != pressedAt;
                QTest::keyClick(window, Qt::Key_Escape);
            }
            return pass >= 4;
        });
        EXPECT_FALSE(TimedOut);
        EXPECT_EQ(shown.toStdString(), "30 px shown");
        EXPECT_TRUE(listOpen);
        EXPECT_FALSE(scrolledWithListOpen);
        EXPECT_EQ(combo->currentText().toStdString(), value.toStdString());
        const auto entries = Chain.log().entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const auto &b = entries[i].Bytes;
            // The poll pass writes the page's block selector itself.
            const int reg = b.size() >= 8 ? (b[2] << 8) | b[3] : 0;
            if (entries[i].Dir == hvn::sim::Direction::Rx && b.size() >= 8 && (b[1] == 6 || b[1] == 16) &&
                reg != SelectorRegister)
                ADD_FAILURE() << "write to " << reg << " := " << ((b[4] << 8) | b[5]);
        }
        EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
        Form.reset();
        Server.stop();
    }
}

} // namespace
