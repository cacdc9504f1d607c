// The port box as a technician uses it: a click into it, then a typed path.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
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

} // namespace
