// The port box as a technician uses it: a click into it, then a typed path.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/mainwindow/loop_fixture.h"
#include "tests/support/config_root.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct PortBoxCase {
    const char *Name;
    const char *Before;     // text in the box before the click
    const char *AfterClick; // the refilled box
};

TEST(PortBox, AClickThenTypingReplacesTheWholeText) {
    const PortBoxCase cases[] = {
        {"empty", "", "/dev/ttyS0"},
        {"listed port", "/dev/ttyUSB1", "/dev/ttyUSB1"},
        {"typed path", "ttyHVN0", "ttyHVN0"},
    };
    for (const PortBoxCase &c : cases) {
        SCOPED_TRACE(c.Name);
        hvn::test::TempConfigRoot root;
        hvn::ScriptedDialogs dialogs;
        hvn::ScopedDialogs useDialogs(dialogs);
        hvn::TForm_Main form(root.path());
        form.ListSerialPorts = [] { return QStringList{"/dev/ttyS0", "/dev/ttyUSB1"}; };
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Edit_StartID->setFocus(Qt::OtherFocusReason);
        form.Combo_COM->setEditText(QString::fromLatin1(c.Before));

        // The click lands inside the text, after "/dev/tty" of a listed port.
        QLineEdit *edit = form.Combo_COM->lineEdit();
        const QPoint inside(edit->fontMetrics().horizontalAdvance(QStringLiteral("/dev/tty")) + 3,
                            edit->height() / 2);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, inside);
        QApplication::processEvents();
        EXPECT_TRUE(form.Combo_COM->hasFocus() || edit->hasFocus());
        EXPECT_EQ(form.Combo_COM->currentText(), QString::fromLatin1(c.AfterClick));
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(c.AfterClick));

        QTest::keyClicks(edit, QStringLiteral("ptyA"));
        EXPECT_EQ(form.Combo_COM->currentText(), QStringLiteral("ptyA"));

        // A second click into the box that has the focus places the cursor as usual.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, edit->height() / 2));
        QTest::keyClicks(edit, QStringLiteral("/"));
        EXPECT_EQ(form.Combo_COM->currentText(), QStringLiteral("/ptyA"));
    }
}

// A path typed into the box (a pseudo-terminal is listed nowhere) stays the box's text whatever takes the
// focus away and gives it back; Return keeps it too.
TEST(PortBox, ATypedPathStaysThroughFocusChangesAndReturn) {
    using Form = hvn::TForm_Main;
    const auto clickInto = [](QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    };
    const struct {
        const char *Name;
        std::function<void(Form &)> Away; // the focus leaves the box and comes back
    } cases[] = {
        {"Tab out, click back",
         [&](Form &f) {
             QTest::keyClick(f.Combo_COM->lineEdit(), Qt::Key_Tab);
             clickInto(f.Combo_COM->lineEdit());
         }},
        {"click elsewhere, click back",
         [&](Form &f) {
             clickInto(f.Edit_StartID);
             clickInto(f.Combo_COM->lineEdit());
         }},
        {"a message box closed with Return",
         [](Form &f) {
             QMessageBox box(QMessageBox::Information, QStringLiteral("Port"), QStringLiteral("COM Error"),
                             QMessageBox::Ok, &f);
             QTimer::singleShot(0, &box, [&box] {
                 QApplication::setActiveWindow(&box);
                 if (QTest::qWaitForWindowActive(&box))
                     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             });
             box.exec();
             // The window is active again and its focus widget, the box, gets the focus back.
             QApplication::setActiveWindow(&f);
             QApplication::processEvents();
             ASSERT_TRUE(f.Combo_COM->lineEdit()->hasFocus());
         }},
        {"a refill that lists other ports",
         [&](Form &f) {
             f.ListSerialPorts = [] { return QStringList{"/dev/ttyACM0"}; };
             QTest::keyClick(f.Combo_COM->lineEdit(), Qt::Key_Tab);
             clickInto(f.Combo_COM->lineEdit());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        hvn::test::TempConfigRoot root;
        hvn::ScriptedDialogs dialogs;
        hvn::ScopedDialogs useDialogs(dialogs);
        Form form(root.path());
        form.ListSerialPorts = [] { return QStringList{"/dev/ttyS0", "/dev/ttyUSB1"}; };
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Edit_StartID->setFocus(Qt::OtherFocusReason);
        QLineEdit *edit = form.Combo_COM->lineEdit();
        clickInto(edit);
        QTest::keyClicks(edit, QStringLiteral("ttyHVN0"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(form.Combo_COM->currentText(), QStringLiteral("ttyHVN0"));

        c.Away(form);
        QApplication::processEvents();
        EXPECT_EQ(form.Combo_COM->currentText(), QStringLiteral("ttyHVN0")) << "after the focus came back";
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(form.Combo_COM->currentText(), QStringLiteral("ttyHVN0")) << "after Return";
    }
}

// The port box's own list, opened and answered with the mouse or the keys as the window system delivers
// them, over a port list the test fills. "Connect" opens what the box shows.
class PortList {
public:
    enum class How { Mouse, Keys };

    PortList() {
        fx.Form->ListSerialPorts = [this] { return Ports; };
        fx.Form->Radio_ComRS485->setChecked(true);
        fx.Form->Combo_COM->setEditText(QString());
        // One pass, then the loop ends and closes the port.
        fx.Form->RegisterPollItem(hvn::PollSlot::Version, [this](hvn::Modbus &, std::uint8_t, std::int32_t) {
            fx.Form->StopFlag = 1;
            return 0;
        });
        fx.Form->show();
        QApplication::setActiveWindow(fx.Form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(fx.Form.get()));
    }

    QComboBox *box() const { return fx.Form->Combo_COM; }

    // The focus comes into the box from the line radio: by Tab with the keys, by a click into its text
    // with the mouse.
    void enterFromElsewhere(How how) const {
        fx.Form->Radio_ComRS485->setFocus(Qt::OtherFocusReason);
        if (how == How::Keys)
            QTest::keyClick(fx.Form->windowHandle(), Qt::Key_Tab);
        else
            QTest::mouseClick(box()->lineEdit(), Qt::LeftButton, {}, QPoint(4, box()->height() / 2));
        ASSERT_TRUE(box()->hasFocus() || box()->lineEdit()->hasFocus());
    }

    // Opens the list from the box: the arrow clicked, or F4 (Alt+Down when asked).
    void open(How how, bool altDown = false) const {
        if (how == How::Mouse) {
            QStyleOptionComboBox opt;
            opt.initFrom(box());
            opt.editable = true;
            opt.subControls = QStyle::SC_All;
            const QRect arrow =
                box()->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box());
            QTest::mouseClick(box(), Qt::LeftButton, {}, arrow.center());
        } else if (altDown) {
            QTest::keyClick(fx.Form->windowHandle(), Qt::Key_Down, Qt::AltModifier);
        } else {
            QTest::keyClick(fx.Form->windowHandle(), Qt::Key_F4);
        }
        QApplication::processEvents();
        ASSERT_TRUE(box()->view()->isVisible()) << "the list did not open";
    }

    // Chooses the listed port from the open list: a click on its row, or the arrows and Return.
    void choose(How how, const QString &port) const {
        QAbstractItemView *view = box()->view();
        const int row = box()->findText(port, Qt::MatchExactly);
        ASSERT_GE(row, 0) << port.toStdString() << " is not listed";
        if (how == How::Mouse) {
            const QModelIndex index = view->model()->index(row, 0);
            view->scrollTo(index);
            // The pointer moves onto the row, as a hand does, before the click.
            const QPoint at = view->visualRect(index).center();
            QTest::mouseMove(view->viewport(), at - QPoint(10, 0));
            QTest::mouseMove(view->viewport(), at);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::keyClick(fx.Form->windowHandle(), Qt::Key_Home);
            for (int k = 0; k < row; ++k)
                QTest::keyClick(fx.Form->windowHandle(), Qt::Key_Down);
            QTest::keyClick(fx.Form->windowHandle(), Qt::Key_Return);
        }
        QApplication::processEvents();
        ASSERT_FALSE(view->isVisible()) << "the list stayed open";
    }

    // The ports "Connect" opened.
    std::string connectAndSeeOpened() const {
        const std::size_t from = fx.Serial->Events.size();
        QTest::mouseClick(fx.Form->OpenPort, Qt::LeftButton);
        QStringList opened;
        for (std::size_t i = from; i < fx.Serial->Events.size(); ++i)
            if (fx.Serial->Events[i].what.startsWith(QStringLiteral("open ")))
                opened << fx.Serial->Events[i].what.mid(5);
        return opened.join(QStringLiteral(", ")).toStdString();
    }

    hvn::test::LoopFixture fx;
    QStringList Ports{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")};
};

TEST(PortBox, APortChosenFromItsListIsShownAndConnectedTo) {
    using How = PortList::How;
    const struct {
        const char *Name;
        How By;
        const char *Port;
    } cases[] = {
        {"first entry, mouse", How::Mouse, "/dev/ttyS0"},
        {"second entry, mouse", How::Mouse, "/dev/ttyS1"},
        {"first entry, keys", How::Keys, "/dev/ttyS0"},
        {"second entry, keys", How::Keys, "/dev/ttyS1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        PortList list;
        list.enterFromElsewhere(c.By);
        list.open(c.By);
        list.choose(c.By, QLatin1String(c.Port));
        EXPECT_EQ(list.box()->currentText().toStdString(), c.Port);
        EXPECT_EQ(list.connectAndSeeOpened(), c.Port);

        // An adapter plugged in meanwhile is listed when the box is entered again from another control.
        const QString usb = QStringLiteral("/dev/ttyUSB0");
        list.Ports.insert(1, usb);
        list.enterFromElsewhere(c.By);
        list.open(c.By, c.By == How::Keys);
        list.choose(c.By, usb);
        EXPECT_EQ(list.box()->currentText().toStdString(), usb.toStdString());
        EXPECT_EQ(list.connectAndSeeOpened(), usb.toStdString());
    }
}

// A path typed into the box stays as typed when its list is opened and closed again by Escape.
TEST(PortBox, ATypedPathStaysWhenItsListIsOpenedAndEscaped) {
    using How = PortList::How;
    for (const How by : {How::Mouse, How::Keys}) {
        SCOPED_TRACE(by == How::Mouse ? "opened by its arrow" : "opened by F4");
        PortList list;
        list.enterFromElsewhere(How::Mouse);
        QTest::keyClicks(list.box()->lineEdit(), QStringLiteral("ttyHVN0"));
        list.open(by);
        QTest::keyClick(list.fx.Form->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(list.box()->view()->isVisible());
        EXPECT_EQ(list.box()->currentText().toStdString(), "ttyHVN0");
        EXPECT_EQ(list.connectAndSeeOpened(), "ttyHVN0");
    }
}

} // namespace
