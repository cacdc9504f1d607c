// Page layout files on the window: loading places exactly the file's panels, a design-mode save writes
// back exactly what stands on the page, other modes never write, bad files place nothing wrong.
#include "layout_window.h"

#include "panels/panel_catalog.h"
#include "platform/inifile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

using namespace hvn;
using namespace hvn::test;

namespace {
using PageLayoutFiles = LayoutWindow;

// Reads the tag from the catalog, so layout files can be written before the window exists.
int tagOf(const char *panel) {
    return FindPanelInfo(panel)->Tag;
}
} // namespace

// Stored heights are the height plus NameSum(section), and 40 means the panel is not placed.
// Input1 has only a Height line.
TEST_F(PageLayoutFiles, LayoutFilePlacesExactlyItsPanelsAtTheirPlaces) {
    start();
    const int version = Form->panel("Group_Version")->tag();
    const int output2 = Form->panel("Group_GetAC2")->tag();
    const int input1 = Form->panel("Group_GetDC1")->tag();
    writeFile(
        "Normal/MonitorSet0.VIZ",
        LayoutText({{"Version", version, 3, 3}, {"Output2", output2, 250, 10}, {"Status", 40, 77, 88}}) +
            "[Input1]\r\nHeight=" + QByteArray::number(input1 + NameSum("Input1")) + "\r\n");
    chooseMode("Normal");

    // Status is missing because its height of 40 means it is not placed, and no panel from outside
    // the file is shown.
    EXPECT_EQ(placed(0), QStringList({"Group_GetAC2", "Group_GetDC1", "Group_Version"}));
    EXPECT_EQ(shownPanels(), placed(0));
    EXPECT_EQ(Form->panel("Group_Version")->geometry(),
              QRect(3, 3, Form->panel("Group_Version")->width(), version));
    EXPECT_EQ(Form->panel("Group_GetAC2")->pos(), QPoint(10, 250));
    EXPECT_EQ(Form->panel("Group_GetDC1")->pos(), QPoint(0, 0)); // no Top and Left: the origin
    // The unplaced Status panel still takes the stored height of 40.
    EXPECT_EQ(Form->panel("Group_Status")->height(), 40);
    EXPECT_EQ(Form->PageIndex, 0);
    EXPECT_EQ(shownTabCaptions(), QStringList({"Main", "Config", "Ctrl"}));
}

TEST_F(PageLayoutFiles, DesignSaveWritesBackEveryPanelOfThePageAndKeepsWhatItDoesNotOwn) {
    writeFile("Moonlarks/MonitorSet0.VIZ",
              "; arranged by hand\r\n[Mine]\r\nKeep=1\r\n[Version]\r\nColour=blue\r\n");
    start();
    chooseMode("Moonlarks");
    // Moonlarks is the design mode, and only there does leaving a page save it.
    ASSERT_EQ(Form->DesignModeActive, 1);

    // Every panel with a section on page 0, each at its own place; one too short, one on another page.
    QWidget *box = Form->pageBox(0);
    QMap<QString, QPoint> where;
    int i = 0;
    for (GroupPanel *p : Form->groupPanels()) {
        if (p->section().isEmpty())
            continue;
        // Status is moved to another page box, so page 0's save must record it as not placed.
        p->setParent(p->objectName() == "Group_Status" ? Form->pageBox(1) : box);
        // GetAC1 is one pixel shorter than its tag, and the save records its section (Output1) as
        // not placed.
        p->setPanelHeight(p->objectName() == "Group_GetAC1" ? p->tag() - 1 : p->tag());
        // Each panel gets its own position, for example i=1 gives (42, 16) and i=25 gives (30,
        // 280), because x wraps at 900.
        p->move(5 + (i * 37) % 900, 5 + i * 11);
        p->show();
        where.insert(p->objectName(), p->pos());
        ++i;
    }
    clickPage(1); // leaving page 0 saves it

    const IniFile saved(path("Moonlarks/MonitorSet0.VIZ"));
    int sections = 0;
    for (const PanelInfo &info : PanelCatalog()) {
        if (!*info.Section)
            continue;
        ++sections;
        const QString section = QString::fromLatin1(info.Section);
        const GroupPanel *p = Form->panel(QString::fromLatin1(info.Name));
        const bool onPage = section != "Status" && section != "Output1";
        // A placed panel is saved as its tag plus the name sum; an unplaced one is saved as 40
        // with no Top or Left.
        const int expected = onPage ? p->tag() + NameSum(info.Section) : 40;
        EXPECT_EQ(saved.readInt(section, "Height"), expected) << info.Section;
        if (onPage) {
            EXPECT_EQ(saved.readInt(section, "Top", -1), where.value(p->objectName()).y()) << info.Section;
            EXPECT_EQ(saved.readInt(section, "Left", -1), where.value(p->objectName()).x()) << info.Section;
        } else {
            EXPECT_FALSE(saved.hasKey(section, "Top")) << info.Section;
        }
    }
    // Every catalog entry with a section is written, 153 in all.
    EXPECT_EQ(sections, 153);
    EXPECT_EQ(saved.readString("Mine", "Keep"), "1");
    EXPECT_EQ(saved.readString("Version", "Colour"), "blue");
    // The hand-written comment line at the head of the file stays in place.
    EXPECT_TRUE(readFile("Moonlarks/MonitorSet0.VIZ").startsWith("; arranged by hand\r\n"));

    // Back on page 0 the file puts every placed panel where it stood.
    clickPage(0);
    QStringList expectedPlaced;
    for (const PanelInfo &info : PanelCatalog())
        if (*info.Section && QLatin1String(info.Section) != "Status" &&
            QLatin1String(info.Section) != "Output1")
            expectedPlaced << QString::fromLatin1(info.Name);
    expectedPlaced.sort();
    EXPECT_EQ(placed(0), expectedPlaced);
    for (const QString &name : expectedPlaced)
        EXPECT_EQ(Form->panel(name)->pos(), where.value(name)) << name.toStdString();
}

TEST_F(PageLayoutFiles, NormalModesAndModeSwitchesNeverWriteALayoutOrOptionFile) {
    const int version = tagOf("Group_Version");
    writeFile("Normal/MonitorSet0.VIZ", LayoutText({{"Version", version, 3, 3}}));
    writeFile("Normal/MonitorSet1.VIZ", LayoutText({{"Status", version, 5, 5}}));
    writeFile("Moonlarks/MonitorSet0.VIZ", LayoutText({{"Version", version, 30, 30}}));
    // The snapshot leaves out the profile, because every close rewrites it.
    const QMap<QString, QByteArray> before = modeFiles();
    start();

    chooseMode("Normal");
    chooseMode("Moonlarks"); // entering design mode saves nothing of the mode before
    // A popup command issued while in design mode must not lead to any write once the mode is
    // left.
    Layouts->Pop_Click(3001);
    chooseMode("Normal"); // leaving it saves neither the page nor the options
    Dialogs.Inputs.push_back("9826");
    clickPage(1);
    clickPage(2);
    clickPage(0);
    Form->FormClose();

    // Every layout and option file is byte for byte as before.
    EXPECT_EQ(modeFiles(), before);
    EXPECT_EQ(Dialogs.Messages, QStringList());
}

TEST_F(PageLayoutFiles, MissingFilesChangeNothing) {
    writeFile("Normal/MonitorSet0.VIZ", LayoutText({{"Version", tagOf("Group_Version"), 3, 3}}));
    QFile::remove(path("Normal/MonitorSet1.VIZ"));
    QFile::remove(path("Moonlarks/MonitorSet3.VIZ"));
    QFile::remove(path("Normal/MonitorSet.VIZ"));
    // Normal gets an option that Other lacks, so the test can see which mode's options are in
    // force.
    writeFile("Normal/MonitorSet.VIZ", "[Reactive]\r\nSign=1\r\n");
    writeFile("Other/MonitorSet.VIZ", PlainOptions);
    start();
    chooseMode("Normal");
    // Other was written before start and is removed after it, so Other can still be chosen while
    // its option file is gone.
    QFile::remove(path("Other/MonitorSet.VIZ"));

    // A missing option file keeps the options of the mode before.
    chooseMode("Other");
    EXPECT_EQ(Dialogs.Messages.value(0), "No Found Setting File1");
    // The failed load keeps Normal's ReactiveSign of 1.
    EXPECT_EQ(Form->MonitorOptions.ReactiveSign, 1);
    Dialogs.Messages.clear();

    // A missing layout file leaves the page as it was.
    chooseMode("Normal");
    Dialogs.Inputs.push_back("9826");
    clickPage(1);
    // File 1 of Normal was removed, so the Config page reports this message, and page 0 keeps its
    // panel where it stood.
    EXPECT_EQ(Dialogs.Messages, QStringList({"No Found Setting File2"}));
    EXPECT_EQ(placed(0), QStringList({"Group_Version"}));
    EXPECT_EQ(Form->panel("Group_Version")->pos(), QPoint(3, 3));

    // Design mode: a page whose file is missing cannot be saved, and no file is made for it.
    Dialogs.Messages.clear();
    chooseMode("Moonlarks");
    clickPage(3);
    EXPECT_EQ(Dialogs.Messages, QStringList({"No Found Setting File2"}));
    Layouts->Pop_Click(1061);
    clickPage(4);
    // Leaving page 3, whose file is gone, fails to save with a second message and creates no file.
    EXPECT_EQ(Dialogs.Messages, QStringList({"No Found Setting File2", "No found Setting File"}));
    EXPECT_FALSE(QFileInfo::exists(path("Moonlarks/MonitorSet3.VIZ")));
}

TEST_F(PageLayoutFiles, BadValuesLoadWithoutPlacingAnythingWrong) {
    start();
    const int tag = Form->panel("Group_Version")->tag();
    const QByteArray good = QByteArray::number(tag + NameSum("Version"));
    // The first Version block carries out-of-range Top and Left values, a second Version block
    // follows, and every other section has a height that is invalid or not its own encoding. SA3P
    // carries Version's value, which is not its own name sum.
    writeFile("Normal/MonitorSet0.VIZ", "[Version]\r\nHeight=" + good +
                                            "\r\nTop=-500\r\nLeft=2147483647\r\n"
                                            "[Version]\r\nHeight=40\r\nTop=9\r\nLeft=9\r\n"
                                            "[Status]\r\nHeight=abc\r\nTop=1\r\nLeft=1\r\n"
                                            "[Output1]\r\nHeight=-5\r\n"
                                            "[Output2]\r\nHeight=2147483647\r\nTop=1\r\nLeft=1\r\n"
                                            "[Output3]\r\nHeight=-2147483648\r\n"
                                            "[LN_ST]\r\nHeight=99999999999999999999\r\n"
                                            "[SA3P]\r\nHeight=" +
                                            good +
                                            "\r\n"
                                            "[TotPow]\r\nHeight=\r\n");
    chooseMode("Normal");

    // Only Version is placed; the second Version block with Height=40 does not hide it.
    EXPECT_EQ(shownPanels(), QStringList({"Group_Version"}));
    GroupPanel *v = Form->panel("Group_Version");
    EXPECT_EQ(v->height(), tag);
    // The extreme Top and Left values end up within 0 to 10000.
    EXPECT_GE(v->x(), 0);
    EXPECT_GE(v->y(), 0);
    EXPECT_LE(v->x(), 10000);
    for (const char *name : {"Group_Status", "Group_GetAC1", "Group_GetAC2", "Group_GetAC3", "Group_LN_ST",
                             "Group_TotalPower"}) {
        // No bad entry gets its panel's expected height, and no height becomes negative.
        EXPECT_NE(Form->panel(name)->height(), Form->panel(name)->tag()) << name;
        EXPECT_GE(Form->panel(name)->height(), 0) << name;
    }
}

TEST_F(PageLayoutFiles, ModeSwitchShowsThePagesOfTheMode) {
    // With HideTab=1 a normal mode shows only Main, while design mode shows all six family pages
    // with the codes in their captions.
    writeFile("profile/PreviousSet.VIZ", QByteArray(DefaultProfile).replace("HideTab=0", "HideTab=1"));
    start();
    chooseMode("Normal");
    EXPECT_EQ(shownTabCaptions(), QStringList({"Main"}));
    EXPECT_TRUE(Form->Radio_ComSub1g->isHidden());
    chooseMode("Moonlarks");
    EXPECT_EQ(shownTabCaptions(), QStringList({"Main", "Config9826", "Ctrl9826", "Config9743", "Ctrl9743",
                                               "Config9918", "Ctrl9918"}));
    EXPECT_FALSE(Form->Radio_ComSub1g->isHidden());
    clickPage(4);
    chooseMode("Normal");
    EXPECT_EQ(shownTabCaptions(), QStringList({"Main"}));
    EXPECT_EQ(Layouts->shownPageIndex(), 0);
    // The radio button is shown only while design mode is active.
    EXPECT_TRUE(Form->Radio_ComSub1g->isHidden());
    EXPECT_EQ(Form->DesignModeActive, 0);
}

TEST_F(PageLayoutFiles, PageChangeScrollsEveryPageBackToItsOrigin) {
    // A panel at Top 1500 makes page 0 taller than the 700-pixel window, so it can scroll.
    writeFile("Moonlarks/MonitorSet0.VIZ",
              LayoutText({{"ErrorCodes", tagOf("Group_ErrorCodes"), 1500, 1200}}));
    start();
    chooseMode("Moonlarks");
    Form->resize(900, 700);
    Form->show();
    ASSERT_GT(Form->Scroll_Page1->verticalScrollBar()->maximum(), 300);
    Form->Scroll_Page1->verticalScrollBar()->setValue(300);
    clickPage(1);
    EXPECT_EQ(Form->Scroll_Page1->verticalScrollBar()->value(), 0);
    const IniFile saved(path("Moonlarks/MonitorSet0.VIZ"));
    // The save records the page position 1500, not a position shifted by the 300 pixels of
    // scrolling.
    EXPECT_EQ(saved.readInt("ErrorCodes", "Top"), 1500);
}

TEST_F(PageLayoutFiles, FactoryPseudoModeCopiesTheFactoryLayoutOntoThePageShown) {
    const int quctrl = tagOf("Group_QUCtrl");
    writeFile("SuperUser/Init/MonitorSet2.VIZ", LayoutText({{"QUCtrl", quctrl, 12, 34}}));
    start();
    // Before any mode no page is shown: nothing is loaded, and the list moves on to the design mode.
    chooseMode("SuperUser-Init");
    EXPECT_EQ(Dialogs.Messages, QStringList());
    EXPECT_EQ(Form->Combo_SelectMode->currentText(), "Moonlarks");
    EXPECT_EQ(Form->DesignModeActive, 0);
    chooseMode("Moonlarks");
    clickPage(2);
    // A changed option shows whether choosing the factory entry reloads the options.
    Form->MonitorOptions.ReactiveSign = 1;
    chooseMode("SuperUser-Init");
    // The factory file for index 2 is copied onto page 2, the page shown, at Top 12 and Left 34.
    EXPECT_EQ(placed(2), QStringList({"Group_QUCtrl"}));
    EXPECT_EQ(Form->panel("Group_QUCtrl")->pos(), QPoint(34, 12));
    EXPECT_EQ(Form->Combo_SelectMode->currentText(), "Moonlarks");
    EXPECT_EQ(Form->DesignModeActive, 1);
    // The options are not reloaded, so the changed value stays.
    EXPECT_EQ(Form->MonitorOptions.ReactiveSign, 1);
    clickPage(0); // in design mode the factory layout is saved like any other
    EXPECT_EQ(IniFile(path("Moonlarks/MonitorSet2.VIZ")).readInt("QUCtrl", "Height"),
              quctrl + NameSum("QUCtrl"));
}

namespace {

// Four panels whose earlier builds had taller expanded heights (and wrote them into layout files).
struct Resized {
    const char *Panel;
    const char *Section;
    int Height;   // the expanded height
    int Enlarged; // what earlier builds used instead
};
// Each entry gives the panel, its section, its expanded height and the height earlier builds used.
const Resized ResizedPanels[] = {{"Group_JapUserSet", "JapUserSet", 920, 940},
                                 {"Group_PFCtrl", "PFCtrl", 400, 460},
                                 {"Group_Factory", "Factory", 280, 315},
                                 {"Group_ErrorEvent", "ErrorEvent", 675, 1040}};

// The four side by side at their heights (or the enlarged ones), one column each.
QByteArray resizedLayout(bool enlarged) {
    QByteArray text;
    // The columns stand at Left 5, 455, 905 and 1355, all at Top 5.
    int left = 5;
    for (const Resized &r : ResizedPanels) {
        text += LayoutText({{r.Section, enlarged ? r.Enlarged : r.Height, 5, left}});
        left += 450;
    }
    return text;
}

QStringList resizedNames() {
    QStringList names;
    for (const Resized &r : ResizedPanels)
        names << r.Panel;
    // Sorted to match placed(), which also sorts.
    names.sort();
    return names;
}

} // namespace

TEST_F(PageLayoutFiles, FilesWithTheHeightOrTheEnlargedHeightOfEarlierBuildsPlaceTheResizedPanels) {
    start();
    for (const Resized &r : ResizedPanels) {
        const struct {
            int Stored;
            bool Placed;
        } cases[] = {{r.Height, true}, {r.Enlarged, true}, {r.Height - 10, false}};
        for (const auto &c : cases) {
            writeFile("Normal/MonitorSet0.VIZ", LayoutText({{r.Section, c.Stored, 7, 9}}));
            chooseMode("Normal");
            EXPECT_EQ(placed(0), c.Placed ? QStringList({r.Panel}) : QStringList())
                << r.Panel << " " << c.Stored;
            if (c.Placed) {
                // Either accepted height gives the panel its expanded height.
                EXPECT_EQ(Form->panel(r.Panel)->geometry(),
                          QRect(9, 7, Form->panel(r.Panel)->width(), r.Height))
                    << r.Panel << " " << c.Stored;
            }
        }
    }
    EXPECT_EQ(Dialogs.Messages, QStringList());
}

TEST_F(PageLayoutFiles, DesignModeWritesTheEnlargedHeightsOfEarlierBuildsBackAsTheExpandedHeights) {
    writeFile("Moonlarks/MonitorSet1.VIZ", resizedLayout(true));
    start();
    chooseMode("Moonlarks");
    clickPage(1);
    EXPECT_EQ(placed(1), resizedNames());
    clickPage(0); // leaving the page saves it

    const IniFile saved(path("Moonlarks/MonitorSet1.VIZ"));
    int left = 5;
    for (const Resized &r : ResizedPanels) {
        // Enlarged heights read from the file are saved as the expanded height plus the name sum.
        EXPECT_EQ(saved.readInt(r.Section, "Height"), r.Height + NameSum(r.Section)) << r.Section;
        EXPECT_EQ(saved.readInt(r.Section, "Top"), 5) << r.Section;
        EXPECT_EQ(saved.readInt(r.Section, "Left"), left) << r.Section;
        left += 450;
    }
    clickPage(1);
    EXPECT_EQ(placed(1), resizedNames());
    for (const Resized &r : ResizedPanels)
        EXPECT_EQ(Form->panel(r.Panel)->height(), r.Height) << r.Panel;
    EXPECT_EQ(Dialogs.Messages, QStringList());
}

TEST_F(PageLayoutFiles, TheResizedPanelsScrollTheirContentIntoTheirHeight) {
    // The variant with the most rows of the Japanese user settings.
    writeMode("Normal", QByteArray(PlainOptions) + "[JapanUserSettingMode]\r\nMode=10\r\n");
    writeFile("Normal/MonitorSet0.VIZ", resizedLayout(false));
    start();
    // The window is large enough to show all four columns, and processEvents lets the layout
    // settle.
    Form->resize(1800, 1200);
    Form->show();
    chooseMode("Normal");
    QApplication::processEvents();
    ASSERT_EQ(placed(0), resizedNames());
    for (const Resized &r : ResizedPanels) {
        GroupPanel *p = Form->panel(r.Panel);
        EXPECT_EQ(p->height(), r.Height) << r.Panel;
        // The lowest control the panel shows.
        const QWidget *lowest = nullptr;
        // Gives a widget's bottom edge in the panel's coordinates.
        auto bottomOf = [p](const QWidget *w) { return w->mapTo(p, QPoint(0, w->height())).y(); };
        for (const QWidget *w : p->findChildren<QWidget *>()) {
            // Only labels, buttons, combos and line edits count as controls; containers do not.
            const bool control = qobject_cast<const QLabel *>(w) ||
                                 qobject_cast<const QAbstractButton *>(w) ||
                                 qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w);
            if (control && w->isVisibleTo(p) && (!lowest || bottomOf(w) > bottomOf(lowest)))
                lowest = w;
        }
        ASSERT_NE(lowest, nullptr) << r.Panel;
        // Unless the content is taller than the panel, the scroll checks below prove nothing.
        EXPECT_GT(bottomOf(lowest), r.Height) << r.Panel << ": the content is taller than the panel";
        auto *bar = p->findChild<QScrollBar *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(bar, nullptr) << r.Panel;
        EXPECT_TRUE(bar->isVisibleTo(p)) << r.Panel;
        // At the scroll bar's end the lowest control must lie below the title bar and within the
        // panel, and scrolling must not change the panel's height.
        bar->setValue(bar->maximum());
        const int top = lowest->mapTo(p, QPoint(0, 0)).y();
        EXPECT_GE(top, GroupPanel::TitleHeight) << r.Panel << " " << lowest->objectName().toStdString();
        EXPECT_LE(bottomOf(lowest), p->height()) << r.Panel << " " << lowest->objectName().toStdString();
        EXPECT_EQ(p->height(), r.Height) << r.Panel;
    }
}
