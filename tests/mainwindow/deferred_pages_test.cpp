// The pages beyond the Main page are not part of the first screen: their controls come when one of their
// panels is first shown, or when a monitor mode is chosen.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace hvn {
namespace {

struct PagePart {
    const char *Panel;
    const char *Control;
};

// One panel of each page built later, with a control of its own.
const PagePart LaterParts[] = {
    {"Group_Country", "Combo_Country"},
    {"Group_ReactivePower", "Combo_ReactiveMode"},
    {"Group_JapUserSet", "Label_JapanUserSet"},
    {"Group_JapanSet", "Btn_CountSpeedup"},
    {"Group_RelayFunction1", "Combo_SelectRelay"},
    {"Group_BT_CTRL", "Combo_BT_CtrlMode"},
    {"Group_Poll01", "Edit_PollAddr01"},
};

class DeferredPages : public ::testing::Test {
protected:
    void SetUp() override {
        root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID1=3")});
        root.addModeFolder(QStringLiteral("Standard"));
    }
    static QWidget *control(const TForm_Main &form, const PagePart &part) {
        return form.findChild<QWidget *>(QLatin1String(part.Control));
    }

    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    test::TempConfigRoot root;
};

TEST_F(DeferredPages, AShownPanelBringsItsControls) {
    for (const PagePart &part : LaterParts) {
        TForm_Main form(root.path());
        form.FormShow();
        EXPECT_EQ(control(form, part), nullptr) << part.Control << " built with the first screen";
        form.panel(QLatin1String(part.Panel))->show();
        QWidget *w = control(form, part);
        ASSERT_NE(w, nullptr) << part.Control;
        EXPECT_TRUE(form.panel(QLatin1String(part.Panel))->isAncestorOf(w)) << part.Control;
    }
}

TEST_F(DeferredPages, AChosenModeFindsEveryControlItSetsUp) {
    TForm_Main form(root.path());
    form.FormShow();
    QComboBox *modes = form.Combo_SelectMode;
    modes->setCurrentIndex(modes->findText(QStringLiteral("Standard")));
    emit modes->activated(modes->currentIndex());
    for (const PagePart &part : LaterParts)
        EXPECT_NE(control(form, part), nullptr) << part.Control;
}

} // namespace
} // namespace hvn
