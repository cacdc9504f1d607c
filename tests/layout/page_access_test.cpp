// The page access prompt: which code opens which family's layouts, asked once per mode, masked.
#include "layout_window.h"

#include "panels/panel_catalog.h"

using namespace hvn;
using namespace hvn::test;

namespace {

// Layout file k of the normal mode shows the marker panel Group_Mask<k> (file 0: Group_Version).
class PageAccess : public LayoutWindow {
protected:
    // Each of the seven files holds one panel with a distinct name. Its stored height is the
    // panel's tag, which LayoutText encodes in the form the loader accepts.
    void SetUp() override {
        LayoutWindow::SetUp();
        writeFile("Normal/MonitorSet0.VIZ",
                  LayoutText({{"Version", FindPanelInfo("Group_Version")->Tag, 3, 3}}));
        for (int k = 1; k <= 6; ++k) {
            const QByteArray section = "Mask" + QByteArray::number(k);
            const int tag = FindPanelInfo(("Group_" + section).constData())->Tag;
            writeFile(QStringLiteral("Normal/MonitorSet%1.VIZ").arg(k),
                      LayoutText({{section.constData(), tag, 5, 5}}));
        }
    }
    // Gives the expected placed(k) list for a page loaded from the given file.
    static QStringList marker(int file) {
        return QStringList(
            {file == 0 ? QStringLiteral("Group_Version") : QStringLiteral("Group_Mask%1").arg(file)});
    }
};

} // namespace

TEST_F(PageAccess, EachFamilyCodeOpensItsOwnLayoutsAndIsAskedOncePerMode) {
    struct Case {
        const char *Code;
        int ConfigFile, CtrlFile;
    };
    // The three codes are the ones in DefaultProfile. Family n opens files 2n-1 for the Config
    // page and 2n for the Ctrl page.
    const Case cases[] = {{"9826", 1, 2}, {"9743", 3, 4}, {"9918", 5, 6}};
    start();
    for (const Case &c : cases) {
        chooseMode("Normal"); // forgets the code typed before
        EXPECT_TRUE(Form->EnteredFamilyCode.isEmpty());
        // Prompts pile up across cases, so counts are checked against the value taken here.
        const int prompts = Dialogs.Prompts.size();
        Dialogs.Inputs.push_back(c.Code);
        // The first protected page asks once and takes the queued code.
        clickPage(1);
        EXPECT_EQ(Dialogs.Prompts.size(), prompts + 1) << c.Code;
        EXPECT_EQ(placed(1), marker(c.ConfigFile)) << c.Code;
        clickPage(2);
        EXPECT_EQ(placed(2), marker(c.CtrlFile)) << c.Code;
        // Going back to Main and then to a family page again must not ask again while the code is
        // held.
        clickPage(0);
        EXPECT_EQ(placed(0), marker(0)) << c.Code;
        clickPage(1);
        EXPECT_EQ(placed(1), marker(c.ConfigFile)) << c.Code;
        EXPECT_EQ(Dialogs.Prompts.size(), prompts + 1) << c.Code;
        // With a code held, CheckPageAccess answers 1 without a prompt.
        EXPECT_EQ(Layouts->CheckPageAccess(), 1);
        EXPECT_EQ(Dialogs.Prompts.size(), prompts + 1) << c.Code;
    }
    EXPECT_EQ(Dialogs.Messages, QStringList());
    // Every prompt shown must hide what is typed.
    for (bool masked : Dialogs.InputMasked)
        EXPECT_TRUE(masked);
}

TEST_F(PageAccess, WrongCodeOrCancelReturnsToTheMainPage) {
    start();
    chooseMode("Normal");
    // Each answer in turn; an empty text stands for Cancel.
    for (const char *answer : {"1234", " 9826", "9826 ", "Password", ""}) {
        Dialogs.Messages.clear();
        if (*answer)
            Dialogs.Inputs.push_back(answer);
        clickPage(2);
        EXPECT_EQ(Dialogs.Messages, QStringList({"Password Error"})) << answer;
        EXPECT_EQ(Layouts->shownPageIndex(), 0) << answer;
        // A failed prompt sends both the page control and the form's page index back to Main, and
        // page 2 stays empty.
        EXPECT_EQ(Form->PageIndex, 0) << answer;
        EXPECT_EQ(placed(0), marker(0)) << answer;
        EXPECT_TRUE(placed(2).isEmpty()) << answer;
    }
    // The wrong text stays until the next prompt, so the next visit asks again.
    const int prompts = Dialogs.Prompts.size();
    Dialogs.Inputs.push_back("9743");
    clickPage(2);
    EXPECT_EQ(Dialogs.Prompts.size(), prompts + 1);
    EXPECT_EQ(placed(2), marker(4));
}

// This profile has no Family2 code, so 9743 matches nothing.
TEST_F(PageAccess, FamilyWithoutACodeInTheProfileCannotBeOpened) {
    writeFile("profile/PreviousSet.VIZ",
              "[Search]\r\nHideTab=0\r\n[AccessCode]\r\nFamily1=9826\r\nFamily3=9918\r\n");
    start();
    chooseMode("Normal");
    Dialogs.Inputs.push_back("9743");
    clickPage(1);
    EXPECT_EQ(Dialogs.Messages, QStringList({"Password Error"}));
    EXPECT_EQ(placed(0), marker(0));
    Dialogs.Inputs.push_back("9918");
    clickPage(1);
    EXPECT_EQ(placed(1), marker(5));
}

// A wrong code yields 0 and an error message. A right code yields 1 and is then used by the family
// pages.
TEST_F(PageAccess, CheckPageAccessAsksOnlyWithoutACode) {
    start();
    chooseMode("Normal");
    Dialogs.Inputs.push_back("0000");
    EXPECT_EQ(Layouts->CheckPageAccess(), 0);
    EXPECT_EQ(Dialogs.Messages, QStringList({"Password Error"}));
    Dialogs.Inputs.push_back("9918");
    EXPECT_EQ(Layouts->CheckPageAccess(), 1);
    EXPECT_EQ(Dialogs.Prompts.size(), 2);
    // The code typed there opens the family pages too, with the third family's layouts.
    clickPage(1);
    EXPECT_EQ(Dialogs.Prompts.size(), 2);
    EXPECT_EQ(placed(1), marker(5));

    // Switching modes clears the code. In design mode the check passes and a family page opens
    // without any prompt.
    chooseMode("Moonlarks");
    EXPECT_TRUE(Form->EnteredFamilyCode.isEmpty());
    EXPECT_EQ(Layouts->CheckPageAccess(), 1);
    clickPage(5);
    EXPECT_EQ(Dialogs.Prompts.size(), 2);
}
