// The window's frame: group panel catalogue, help guide, folding, minimum size, wait window, file drops,
// and the link's view of the window (status panels, stale marking, frame log switch).
#include "mainwindow/form_main.h"
#include "mainwindow/form_wait.h"
#include "mainwindow/shell_open.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"
#include "tests/support/config_root.h"
#include "tests/support/file_size_limit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

using hvn::ScopedDialogs;
using hvn::ScriptedDialogs;
using hvn::TForm_Main;
using hvn::test::TempConfigRoot;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing guide reads
// the same as an empty one.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The form lists 156 group panels with 156 distinct names. Only 153 distinct non-empty sections
// are seen, because panels without a section (Group_Debug, Group_JapanActivePower) and any panels
// sharing a section are not counted separately.
TEST(PanelCatalog, EveryGroupPanelOnceWithItsSectionAndAnExpandedHeight) {
    TempConfigRoot root;
    TForm_Main form(root.path());
    ASSERT_EQ(form.groupPanels().size(), 156u);
    QSet<QString> names;
    QSet<QString> sections;
    for (const hvn::GroupPanel *p : form.groupPanels()) {
        EXPECT_TRUE(p->objectName().startsWith("Group_")) << p->objectName().toStdString();
        EXPECT_GT(p->tag(), 0);
        // The tag is the height the panel expands to, so it must be positive and differ from the
        // collapsed height.
        EXPECT_NE(p->tag(), hvn::CollapsedHeight) << p->objectName().toStdString();
        // Lookup by name must return this same panel object, not just an equal one.
        EXPECT_EQ(form.panel(p->objectName()), p);
        names.insert(p->objectName());
        if (!p->section().isEmpty())
            sections.insert(p->section());
    }
    EXPECT_EQ(names.size(), 156);
    EXPECT_EQ(sections.size(), 153);
    // Spot checks against the layout file's section table and its panels without a section.
    struct Case {
        const char *panel;
        const char *section;
    };
    for (const Case c :
         {Case{"Group_Version", "Version"}, Case{"Group_GetAC1", "Output1"}, Case{"Group_LVFR", "FRT"},
          Case{"Group_RelayFunction1", "MultiRelay"}, Case{"Group_Version_EV", "EVVersion"},
          Case{"Group_StringNumSet", "StringNumSet"}, Case{"Group_Debug", ""},
          Case{"Group_MaravelAc3", "MaravelAc3"}, Case{"Group_JapanActivePower", ""}}) {
        const hvn::GroupPanel *p = form.panel(QLatin1String(c.panel));
        ASSERT_NE(p, nullptr) << c.panel;
        EXPECT_EQ(p->section(), QLatin1String(c.section)) << c.panel;
    }
    EXPECT_EQ(form.panel("Group_ActivePower")->tag(), 200);
    EXPECT_EQ(form.panel("Group_Nothing"), nullptr);
    EXPECT_NE(form.findChild<QTextEdit *>("List_Event"), nullptr);
    // pageBox and pageOfBox are inverses for pages 0 to 6; index 7 is past the last page and gives
    // null.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(form.pageOfBox(form.pageBox(k)), k);
    EXPECT_EQ(form.pageBox(7), nullptr);
}

// The first click writes the bundled PDF beside the program and hands its path to the scripted
// shell opener. The second click, after the file was overwritten, keeps that content and still
// opens it. Neither click shows a message.
TEST(HelpGuide, WrittenWhenMissingNeverReplacedAndOpened) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    QStringList opened;
    hvn::ScopedShellOpen shell([&](const QString &path) {
        opened << path;
        return true;
    });
    TForm_Main form(root.path());
    const QString guide = root.filePath("HVN_Guide.pdf");

    form.Btn_HelpClick();
    EXPECT_EQ(fileBytes(guide), fileBytes(QStringLiteral(HVN_SOURCE_DIR "/resources/HVN_Guide.pdf")));
    EXPECT_TRUE(fileBytes(guide).startsWith("%PDF-"));
    EXPECT_EQ(opened, QStringList{guide});

    // Replaces the guide with other bytes, so the next click can show that an existing file is
    // never rewritten.
    QFile own(guide);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("my own notes");
    own.close();
    form.Btn_HelpClick();
    EXPECT_EQ(fileBytes(guide), QByteArray("my own notes"));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

// The window's folder does not exist, so writing the guide fails. The click shows exactly one
// "Cannot create file" message and never calls the shell opener.
TEST(HelpGuide, FolderWithoutWriteAccessShowsTheErrorAndOpensNothing) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    QStringList opened;
    hvn::ScopedShellOpen shell([&](const QString &path) {
        opened << path;
        return true;
    });
    TForm_Main form(root.filePath("no/such/folder"));
    form.Btn_HelpClick();
    ASSERT_EQ(dlg.Messages.size(), 1);
    EXPECT_TRUE(dlg.Messages[0].startsWith("Cannot create file"));
    EXPECT_TRUE(opened.isEmpty());
}

// A process file size limit makes the guide's write fail with EFBIG. A limit of 0 admits none of
// the guide's bytes, and 1000 admits part of them. In both cases the message names the guide and
// the system reason, and the folder listing matches the one taken before, so no partial file is
// left behind.
TEST(HelpGuide, AGuideTheDiskCannotHoldLeavesNoFileAndOpensNothing) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    QStringList opened;
    hvn::ScopedShellOpen shell([&](const QString &path) {
        opened << path;
        return true;
    });
    TForm_Main form(root.path());
    const QString guide = root.filePath("HVN_Guide.pdf");
    // The listing includes system entries, so a leftover temporary file of any kind would show up
    // in it.
    const auto entries = [&root] {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    // None of the guide's 2.8 KiB, then part of them.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        {
            const hvn::test::FileSizeLimit full(limit);
            ASSERT_TRUE(full.set());
            form.Btn_HelpClick();
        }
        // Joining all messages and comparing with a single text also fails if a second dialog was
        // shown.
        EXPECT_EQ(dlg.Messages.join(u'\n').toStdString(),
                  ("Cannot create file \"" + guide + "\". " + hvn::SystemReason(EFBIG)).toStdString());
        // Clearing the messages lets the second limit's check see only its own dialog.
        dlg.Messages.clear();
        EXPECT_EQ(entries().join(u' ').toStdString(), before.join(u' ').toStdString());
        EXPECT_TRUE(opened.isEmpty());
    }
}

// The left-down bar folds to 5 pixels wide with ">>" and unfolds to 140 with "<<". The top group
// folds to 14 high with "+" and unfolds to 75 with "_"; this half runs with the window shown.
TEST(WindowShell, FoldingTheBarsAndTheMinimumSize) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.Label_LeftDownRetractClick();
    EXPECT_EQ(form.Panel_LeftDown->width(), 5);
    EXPECT_EQ(form.Label_LeftDownRetract->text(), ">>");
    form.Label_LeftDownRetractClick();
    EXPECT_EQ(form.Panel_LeftDown->width(), 140);
    EXPECT_EQ(form.Label_LeftDownRetract->text(), "<<");

    form.show();
    form.Label_TopRetractClick();
    EXPECT_EQ(form.Group_Top->height(), 14);
    EXPECT_EQ(form.Label_TopRetract->text(), "+");
    form.Label_TopRetractClick();
    EXPECT_EQ(form.Group_Top->height(), 75);
    EXPECT_EQ(form.Label_TopRetract->text(), "_");

    // showNormal brings the window out of any maximized state so that resize applies. A request
    // for 700 by 500 must still end at least 800 by 600.
    form.showNormal();
    form.resize(700, 500);
    EXPECT_GE(form.width(), 800);
    EXPECT_GE(form.height(), 600);
    form.hide();
}

// The timer runs at 1000 ms from construction. Four ticks show pictures 0, 1, 2 and then 0 again,
// so three pictures cycle and the count restarts after the third.
TEST(WaitWindow, ShowsItsThreePicturesInTurn) {
    hvn::TForm_wait wait;
    EXPECT_EQ(wait.Timer_Wait->interval(), 1000);
    EXPECT_TRUE(wait.Timer_Wait->isActive());
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        wait.Timer_WaitTimer();
        shown.push_back(wait.shownPicture());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
}

TEST(WindowShell, DroppedHexFileGoesToTheUpgradeOthersAreIgnored) {
    struct Case {
        const char *file;
        bool loaded;
    };
    // The upper-case case shows the extension is matched without regard to case.
    for (const Case c : {Case{"image.hex", true}, Case{"IMAGE.HEX", true}, Case{"notes.txt", false}}) {
        TempConfigRoot root;
        TForm_Main form(root.path());
        QStringList loaded;
        form.Hooks.LoadDroppedHexFile = [&](const QString &path) { loaded << path; };
        // Two files are dropped, but only the first is considered: second.hex never reaches the
        // hook, even when the first file is not a hex file.
        form.OnDropFiles({root.filePath(QLatin1String(c.file)), root.filePath("second.hex")});
        EXPECT_EQ(loaded, c.loaded ? QStringList{root.filePath(QLatin1String(c.file))} : QStringList())
            << c.file;
    }
}

TEST(LinkView, StaleMarkingAndRecoveryReachEveryValueLabel) {
    TempConfigRoot root;
    TForm_Main form(root.path());
    auto *onPage = new hvn::ValueLabel(form.panel("Group_Status"), QStringLiteral("230.1"));
    auto *elsewhere = new hvn::ValueLabel(form.panel("Group_QofP"), QStringLiteral("5"));
    auto *queued = new hvn::ValueLabel(form.panel("Group_Status"), QStringLiteral("12"));
    hvn::MarkQueued(queued);
    auto *caption = new QLabel(QStringLiteral("Voltage"), form.panel("Group_Status"));
    form.setStatusText(0, QStringLiteral("ID: 5"));

    form.markValuesStale();
    for (hvn::ValueLabel *l : {onPage, elsewhere}) {
        EXPECT_EQ(l->text(), "??");
        EXPECT_EQ(hvn::GetValueColour(l), hvn::ValueColour::Red);
    }
    EXPECT_EQ(queued->text(), "12");
    EXPECT_EQ(caption->text(), "Voltage");
    EXPECT_EQ(form.statusText(0), "");

    form.markValuesRecovered();
    for (hvn::ValueLabel *l : {onPage, elsewhere, queued}) {
        EXPECT_EQ(l->text(), "??");
        EXPECT_EQ(hvn::GetValueColour(l), hvn::ValueColour::Blue);
    }
}

// Heights 49 and 50 sit on either side of the threshold: 49 hides the frame log and 50 shows it.
// The last height set, 200, leaves it shown for the append below.
TEST(LinkView, FramesAreLoggedOnlyWhileTheLogPanelIsAtLeastFiftyHigh) {
    struct Case {
        int height;
        bool shown;
    };
    TempConfigRoot root;
    TForm_Main form(root.path());
    for (const Case c : {Case{40, false}, Case{49, false}, Case{50, true}, Case{200, true}}) {
        form.panel("Group_Debug")->setPanelHeight(c.height);
        EXPECT_EQ(form.frameLogShown(), c.shown) << c.height;
    }
    form.appendLogLine(QStringLiteral("01 03 00 00"));
    EXPECT_EQ(form.List_Event->toPlainText(), "01 03 00 00");
    // setStatusText and statusText round-trip for panels 0 to 10, for example "70" for panel 10.
    for (int panel = 0; panel < 11; ++panel) {
        form.setStatusText(panel, QString::number(panel * 7));
        EXPECT_EQ(form.statusText(panel), QString::number(panel * 7));
    }
}

// The status panels keep the widths of the window definition whatever they show, so a text that changes at
// every transaction never lays the bar out again.
TEST(LinkView, StatusPanelsKeepTheirWidthsWhateverTheyShow) {
    // These are the panel widths in pixels, which add up to 1415, so a 1700-wide window gives each
    // panel its full width.
    const int widths[12] = {45, 75, 85, 90, 100, 160, 240, 100, 120, 200, 50, 150};
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.resize(1700, 800);
    form.show();
    QApplication::processEvents();
    std::vector<QRect> before;
    for (int panel = 0; panel < 12; ++panel) {
        auto *label = form.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
        ASSERT_NE(label, nullptr) << panel;
        EXPECT_EQ(label->width(), widths[panel]) << panel;
        before.push_back(label->geometry());
    }
    // A text longer than any panel and then an empty one are set straight on the labels, bypassing
    // setStatusText. Each label's geometry must stay exactly as it was before.
    for (const QString &text :
         {QStringLiteral("Idc:10 ; P:10 ; E:100 ; Iac:10 ; V:10 and a long tail beyond any panel"),
          QString()}) {
        for (int panel = 0; panel < 12; ++panel)
            form.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel))->setText(text);
        QApplication::processEvents();
        for (int panel = 0; panel < 12; ++panel) {
            auto *label = form.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
            EXPECT_EQ(label->geometry(), before[static_cast<std::size_t>(panel)]) << panel;
        }
    }
}
