// The port box as a technician uses it: a click into it, then a typed path.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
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

} // namespace
