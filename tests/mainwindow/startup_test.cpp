// Start-up, close, profile of the last run, language table, mode folders and the single-instance rule.
#include "mainwindow/form_main.h"
#include "mainwindow/mode_folders.h"
#include "mainwindow/single_instance.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using hvn::ScopedDialogs;
using hvn::ScriptedDialogs;
using hvn::TForm_Main;
using hvn::test::TempConfigRoot;

namespace {

// Puts the [Search] range 1 to 32 first and appends the given lines after it, so
// profileWith({"[InvExist]", "ID9=3"}) gives five lines, with the range ahead of the device
// section.
QStringList profileWith(const QStringList &extra) {
    QStringList lines = {QStringLiteral("[Search]"), QStringLiteral("StartID=1"), QStringLiteral("EndID=32")};
    lines << extra;
    return lines;
}

// Returns the column-0 text of each device item under IdTreeRoot, in tree order. It returns an
// empty list when no root was built, as in a window started without any profile.
QStringList treeTexts(const TForm_Main &form) {
    QStringList texts;
    if (!form.IdTreeRoot)
        return texts;
    for (int k = 0; k < form.IdTreeRoot->childCount(); ++k)
        texts << form.IdTreeRoot->child(k)->text(0);
    return texts;
}

// Lists the monitor modes offered in Combo_SelectMode, in their combo order, so a test can compare
// them with one QStringList.
QStringList modeItems(const TForm_Main &form) {
    QStringList items;
    for (int i = 0; i < form.Combo_SelectMode->count(); ++i)
        items << form.Combo_SelectMode->itemText(i);
    return items;
}

// True as soon as one tab of PageControl is visible. A window where no page has been chosen must
// show none.
bool anyTabShown(const TForm_Main &form) {
    for (int i = 0; i < form.PageControl->count(); ++i)
        if (form.PageControl->isTabVisible(i))
            return true;
    return false;
}

} // namespace

// IDs 5, 7 and 120 in [InvExist] become tree items padded to three digits. The first listed ID
// becomes the current slave. The mode folder is offered but not chosen (index -1), so no tab is
// shown, StopFlag stays 1, PageIndex -1, and every group panel is hidden at CollapsedHeight.
TEST(Startup, WithProfileBuildsTreeListsModesAndShowsNoPage) {
    TempConfigRoot root;
    root.writeProfile(profileWith({QStringLiteral("[InvExist]"), QStringLiteral("ID5=2"),
                                   QStringLiteral("ID7=1"), QStringLiteral("ID120=3")}));
    root.addModeFolder(QStringLiteral("Standard"));
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.FormShow();

    EXPECT_TRUE(dlg.Messages.isEmpty());
    // The root is kept with a trailing "/" added, so later paths can be joined by plain
    // concatenation.
    EXPECT_EQ(form.ConfigRoot, root.path() + "/");
    ASSERT_NE(form.IdTreeRoot, nullptr);
    EXPECT_EQ(form.IdTreeRoot->text(0), "Inverters");
    EXPECT_EQ(treeTexts(form), (QStringList{"ID:005", "ID:007", "ID:120"}));
    // The first ID read from [InvExist], 5, is the one selected, not the lowest of the search
    // range.
    EXPECT_EQ(form.Bus.CurrentSlaveId, 5);
    EXPECT_EQ(modeItems(form), QStringList{"Standard"});
    EXPECT_EQ(form.Combo_SelectMode->currentIndex(), -1);
    EXPECT_FALSE(anyTabShown(form));
    EXPECT_EQ(form.StopFlag, 1);
    EXPECT_EQ(form.PageIndex, -1);
    for (const hvn::GroupPanel *p : form.groupPanels()) {
        EXPECT_TRUE(p->isHidden()) << p->objectName().toStdString();
        EXPECT_EQ(p->height(), hvn::CollapsedHeight) << p->objectName().toStdString();
    }
}

// The program folder has no profile, so the user is told once, with the missing path in native
// separators. The folder taken from the scripted dialog then supplies both the device tree and the
// mode list.
TEST(Startup, MissingProfileAsksForFolderAndUsesTheChosenOne) {
    TempConfigRoot program;
    TempConfigRoot chosen;
    chosen.writeProfile(profileWith({QStringLiteral("[InvExist]"), QStringLiteral("ID9=3")}));
    chosen.addModeFolder(QStringLiteral("Field"));
    ScriptedDialogs dlg;
    // Queues the answer that the folder dialog returns, so the chosen folder is used instead of a
    // cancelled choice.
    dlg.Paths.push_back(chosen.path());
    ScopedDialogs use(dlg);
    TForm_Main form(program.path());
    form.FormShow();

    ASSERT_EQ(dlg.Messages.size(), 1);
    EXPECT_EQ(dlg.Messages[0], "No Config File :" + QDir::toNativeSeparators(program.profilePath()));
    EXPECT_EQ(form.ConfigRoot, chosen.path() + "/");
    EXPECT_EQ(treeTexts(form), QStringList{"ID:009"});
    EXPECT_EQ(modeItems(form), QStringList{"Field"});
}

// Whether the folder dialog is cancelled or gives a folder without a profile, the window stays
// empty. Even the "Standard" folder under the program path is not offered, and exactly one message
// is shown.
TEST(Startup, NoProfileAnywhereLeavesTheIdleEmptyWindow) {
    struct Case {
        const char *name;
        bool chooseFolderWithoutProfile;
    };
    for (const Case c : {Case{"cancelled", false}, Case{"second folder has no profile", true}}) {
        TempConfigRoot program;
        program.addModeFolder(QStringLiteral("Standard"));
        TempConfigRoot other;
        ScriptedDialogs dlg;
        if (c.chooseFolderWithoutProfile)
            dlg.Paths.push_back(other.path());
        ScopedDialogs use(dlg);
        TForm_Main form(program.path());
        form.FormShow();

        EXPECT_EQ(dlg.Messages.size(), 1) << c.name;
        EXPECT_EQ(form.IdTreeRoot, nullptr) << c.name;
        EXPECT_EQ(form.TreeView->topLevelItemCount(), 0) << c.name;
        EXPECT_EQ(form.Combo_SelectMode->count(), 0) << c.name;
        EXPECT_FALSE(anyTabShown(form)) << c.name;
        // Connecting is refused: no mode can be chosen.
        form.OpenPortClick();
        // The last message comes from OpenPortClick, which follows the start-up message. An empty
        // mode list stops the connect before any port is opened.
        EXPECT_EQ(dlg.Messages.last(), "You have to select Monitor Mode first") << c.name;
        EXPECT_FALSE(form.connected()) << c.name;
    }
}

// Showing, minimising, restoring and calling FormShow again still leave one mode item and one tree
// root, so the start-up work does not add its entries a second time. hide() closes the window
// before it is destroyed.
TEST(Startup, StartUpRunsOnceEvenWhenShownAgain) {
    TempConfigRoot root;
    root.writeProfile(profileWith({}));
    root.addModeFolder(QStringLiteral("Standard"));
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.show();
    form.showMinimized();
    form.showNormal();
    form.FormShow();
    EXPECT_EQ(form.Combo_SelectMode->count(), 1);
    EXPECT_EQ(form.TreeView->topLevelItemCount(), 1);
    form.hide();
}

// 25 numbered modes plus "AB" and "Aaa" sort case-insensitively as AB, Aaa, mode01 onwards. Only
// twenty entries are taken, and "AB" uses one without being offered, so 19 are shown: Aaa and
// mode01 to mode18.
TEST(ModeFolders, ListsAtMostTwentySortedWithoutTwoCharacterNames) {
    TempConfigRoot root;
    root.writeProfile(profileWith({}));
    // 25 modes, plus folders that are no mode or are dropped.
    for (int i = 1; i <= 25; ++i)
        root.addModeFolder(QStringLiteral("mode%1").arg(i, 2, 10, QLatin1Char('0')));
    root.addModeFolder(QStringLiteral("AB"));
    root.addModeFolder(QStringLiteral("Aaa"));
    // "Empty" and ".hidden" are created here but do not appear in the expected list, so neither
    // counts as a mode.
    root.addModeFolder(QStringLiteral("Empty"), false);
    root.addModeFolder(QStringLiteral(".hidden"));
    // An option file that is a folder: left out, takes no entry, and said.
    root.addModeFolder(QStringLiteral("Broken"), false);
    // Creates a folder where Broken's MonitorSet.VIZ option file belongs, so the file path exists
    // but cannot be read as a file.
    QDir(root.path()).mkpath(QStringLiteral("Broken/MonitorSet.VIZ"));
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.FormShow();

    // Sorted without regard to case: "AB", "Aaa", then mode01.. ; "AB" takes an entry but is not offered.
    QStringList expected = {QStringLiteral("Aaa")};
    for (int i = 1; i <= 18; ++i)
        expected << QStringLiteral("mode%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(modeItems(form), expected);
    // The expected message names the path in native separators, the same form the dialog text
    // uses.
    const QString broken = QDir::toNativeSeparators(root.filePath(QStringLiteral("Broken/MonitorSet.VIZ")));
    EXPECT_EQ(dlg.Messages,
              QStringList{"Unable to read " + broken + ": not a file; the mode is left out of the list."});
}

// A folder whose owner may read and enter it but not write is not listed, so "Open" fills slot 0
// and slot 1 stays empty. A root that cannot be listed clears every slot and raises one error
// message.
TEST(ModeFolders, ReadOnlyFolderIsNoModeAndARootThatCannotBeListedSaysSo) {
    TempConfigRoot root;
    root.addModeFolder(QStringLiteral("Locked"));
    root.addModeFolder(QStringLiteral("Open"));
    QFile::setPermissions(root.filePath("Locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The array has one slot per possible mode folder. The call fills it in order from slot 0 and
    // leaves the rest empty.
    std::array<QString, hvn::MaxModeFolders> names;
    hvn::ListMonitorModeFolders(root.path() + "/", names);
    EXPECT_EQ(names[0], "Open");
    EXPECT_TRUE(names[1].isEmpty());
    // Gives write permission back so the temporary root and its contents can be removed
    // afterwards.
    QFile::setPermissions(root.filePath("Locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    // names still holds "Open" from the first call. The check below shows that a failed listing
    // empties every slot rather than keeping the old entries.
    hvn::ListMonitorModeFolders(root.filePath("nowhere/"), names);
    for (const QString &n : names)
        EXPECT_TRUE(n.isEmpty());
    EXPECT_EQ(dlg.Messages, QStringList{"Load Directory of Config Error"});
}

// Closing rewrites only the range, the language and the device list, with CRLF line ends.
// Comments, HideTab, [Custom] and [AccessCode] survive as they were. The unreadable ID9=abc is
// left out of the tree and saved as ID9=0. IDs that are not present, such as 253, are also written
// with 0.
TEST(Profile, CloseWritesRangeLanguageAndDevicesKeepingEverythingElse) {
    TempConfigRoot root;
    root.writeProfile({QStringLiteral("; kept comment"), QStringLiteral("[Search]"),
                       QStringLiteral("StartID=3"), QStringLiteral("EndID=40"), QStringLiteral("HideTab=1"),
                       QStringLiteral("[Custom]"), QStringLiteral("Keep=yes"), QStringLiteral("[InvExist]"),
                       QStringLiteral("ID5=2"), QStringLiteral("ID9=abc"), QStringLiteral("ID254=3"),
                       QStringLiteral("[AccessCode]"), QStringLiteral("Family1=9826")});
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    {
        TForm_Main form(root.path());
        form.FormShow();
        EXPECT_EQ(form.Edit_StartID->text(), "3");
        EXPECT_EQ(form.Edit_EndID->text(), "40");
        EXPECT_EQ(form.HideTab, 1);
        EXPECT_EQ(treeTexts(form), (QStringList{"ID:005", "ID:254"}));
        form.Edit_StartID->setText(QStringLiteral("2"));
        form.Edit_EndID->setText(QStringLiteral("60"));
        form.LanguageIndex = 2;
        // Closing inside the block saves the profile, and the form is destroyed before the file is
        // read below.
        form.close();
    }
    const QString text = root.readProfile();
    EXPECT_TRUE(text.contains("; kept comment"));
    EXPECT_TRUE(text.contains("StartID=2\r\n"));
    EXPECT_TRUE(text.contains("EndID=60\r\n"));
    EXPECT_TRUE(text.contains("HideTab=1\r\n"));
    EXPECT_TRUE(text.contains("[Custom]\r\nKeep=yes\r\n"));
    EXPECT_TRUE(text.contains("Family1=9826"));
    EXPECT_TRUE(text.contains("[Language]\r\nSet=2\r\n"));
    EXPECT_TRUE(text.contains("ID5=2\r\n"));
    EXPECT_TRUE(text.contains("ID9=0\r\n"));
    EXPECT_TRUE(text.contains("ID253=0\r\n"));
    EXPECT_TRUE(text.contains("ID254=3\r\n"));

    // The next start reads it back: range, language, devices including 254.
    TForm_Main again(root.path());
    again.FormShow();
    EXPECT_EQ(again.Edit_StartID->text(), "2");
    EXPECT_EQ(again.Edit_EndID->text(), "60");
    EXPECT_EQ(again.LanguageIndex, 2);
    EXPECT_EQ(treeTexts(again), (QStringList{"ID:005", "ID:254"}));
    EXPECT_EQ(again.DeviceList.BaudCodes[1], 3);
}

// Without [Search], [Language] or [WiFi], the edits stay empty, the language and HideTab read 0,
// and the TCP host stays empty. The two devices are still read, and ID5=2 gives the first baud
// code.
TEST(Profile, MissingKeysReadAsEmptyAndZero) {
    TempConfigRoot root;
    root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID5=2"), QStringLiteral("ID7=1")});
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.FormShow();
    EXPECT_EQ(form.Edit_StartID->text(), "");
    EXPECT_EQ(form.Edit_EndID->text(), "");
    EXPECT_EQ(form.LanguageIndex, 0);
    EXPECT_EQ(form.HideTab, 0);
    EXPECT_EQ(form.DeviceList.Count, 2);
    EXPECT_EQ(form.DeviceList.BaudCodes[0], 2);
    EXPECT_EQ(form.Bus.CurrentSlaveId, 5);
    EXPECT_TRUE(form.Bus.TcpHost.isEmpty());
}

TEST(Profile, WifiAddressTakesOnlyNumericIpv4) {
    struct Case {
        const char *text;
        const char *host;
    };
    for (const Case c :
         {Case{"127.0.0.1", "127.0.0.1"}, Case{" 10.0.0.2 ", "10.0.0.2"}, Case{"inverter.local", ""},
          Case{"::1", ""}, Case{"127.0.0.1; rm -rf", ""}, Case{"", ""}}) {
        TempConfigRoot root;
        root.writeProfile({QStringLiteral("[WiFi]"), QStringLiteral("Address=") + QLatin1String(c.text)});
        TForm_Main form(root.path());
        ScriptedDialogs dlg;
        ScopedDialogs use(dlg);
        form.FormShow();
        EXPECT_EQ(form.Bus.TcpHost, QLatin1String(c.host)) << c.text;
    }
}

// When the start found no profile, closing does not create one at the profile path.
TEST(Profile, CloseWithoutProfileWritesNothing) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    {
        TForm_Main form(root.path());
        form.FormShow();
        form.close();
    }
    EXPECT_FALSE(QFile::exists(root.profilePath()));
}

// Root reads every file: an unreadable profile is made by a folder in its place, and where the test
// does not run as root also by a file without read permission.
TEST(Profile, UnreadableProfileIsNamedAndNeverSavedOver) {
    // Folder chooses how the profile is made unreadable. Message is the prefix that the first
    // message must carry, ahead of the native profile path.
    struct Case {
        const char *Name;
        bool Folder;
        QString Message;
    };
    // The permission case is skipped for an effective root user, who can read the file anyway.
    const bool root = ::geteuid() == 0;
    for (const Case &c : {Case{"folder in its place", true, QStringLiteral("No Config File :")},
                          Case{"no read permission", false, QStringLiteral("Unable to read ")}}) {
        if (!c.Folder && root)
            continue;
        TempConfigRoot configRoot;
        configRoot.addModeFolder(QStringLiteral("Standard"));
        const QString path = configRoot.profilePath();
        QByteArray before;
        if (c.Folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            configRoot.writeProfile(
                profileWith({QStringLiteral("[WiFi]"), QStringLiteral("Address=127.0.0.1")}));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
            f.close();
            // Leaves only write permission for the owner, so the start cannot read the profile
            // even though the file exists.
            ASSERT_TRUE(f.setPermissions(QFileDevice::WriteOwner));
        }
        ScriptedDialogs dlg;
        ScopedDialogs use(dlg);
        {
            TForm_Main form(configRoot.path());
            form.FormShow();
            // Choosing a mode and then closing gives the window its chance to save. The checks
            // below show that the folder stays empty and that the file's bytes are unchanged.
            form.Combo_SelectMode->setCurrentIndex(0);
            form.close();
        }
        ASSERT_FALSE(dlg.Messages.isEmpty()) << c.Name;
        EXPECT_TRUE(dlg.Messages[0].startsWith(c.Message + QDir::toNativeSeparators(path))) << c.Name;
        if (c.Folder) {
            EXPECT_TRUE(QFileInfo(path).isDir()) << c.Name;
            EXPECT_TRUE(QDir(path).isEmpty()) << c.Name;
        } else {
            // Gives read permission back so the file can be compared byte for byte with its
            // contents before the run.
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << c.Name;
        }
    }
}

// The first row of the tab-separated table names the languages, and Set picks the column: 1 gives
// German, 2 gives French. Only tagged QLabels and radios are translated. A value label, an
// untagged label and a caption with no row keep their text. The no-row caption also writes
// "Nowhere Search Error" to the event list.
TEST(Language, TableAppliedToTaggedLabelsAndRadiosOnly) {
    struct Case {
        int set;
        const char *version;
        const char *single;
        const char *shownLanguage;
    };
    for (const Case c :
         {Case{1, "Version-de", "Einzeln", "German"}, Case{2, "Version-fr", "Unique", "French"}}) {
        TempConfigRoot root;
        root.writeProfile({QStringLiteral("[Language]"), QStringLiteral("Set=%1").arg(c.set)});
        root.writeLangTable({QStringLiteral("English\tGerman\tFrench"),
                             QStringLiteral("Version\tVersion-de\tVersion-fr"),
                             QStringLiteral("Single\tEinzeln\tUnique"), QStringLiteral("Short\tKurz")});
        ScriptedDialogs dlg;
        ScopedDialogs use(dlg);
        TForm_Main form(root.path());
        // The widgets are added before FormShow, so the translation pass run at start-up finds
        // them under the panel.
        QWidget *host = form.panel(QStringLiteral("Group_Version"));
        auto *tagged = new QLabel(QStringLiteral("Version"), host);
        hvn::SetCaptionTag(tagged, 1);
        auto *untagged = new QLabel(QStringLiteral("Version"), host);
        auto *missing = new QLabel(QStringLiteral("Nowhere"), host);
        hvn::SetCaptionTag(missing, 1);
        auto *shortRow = new QLabel(QStringLiteral("Short"), host);
        hvn::SetCaptionTag(shortRow, 1);
        auto *value = new hvn::ValueLabel(host, QStringLiteral("Version"));
        hvn::SetCaptionTag(value, 1);
        auto *single = new QRadioButton(QStringLiteral("Single"), host);
        hvn::SetCaptionTag(single, 1);
        form.FormShow();

        EXPECT_EQ(tagged->text(), c.version);
        EXPECT_EQ(untagged->text(), "Version");
        EXPECT_EQ(single->text(), c.single);
        EXPECT_EQ(value->text(), "Version");                        // a value label is no caption
        // The "Short" row has only a German cell. With Set=2 the French cell is missing, so the
        // caption stays "Short".
        EXPECT_EQ(shortRow->text(), c.set == 1 ? "Kurz" : "Short"); // a missing cell keeps the caption
        EXPECT_EQ(missing->text(), "Nowhere");
        EXPECT_TRUE(form.List_Event->toPlainText().contains("Nowhere Search Error"));
        // The language label shows the header cell of the chosen column, not its number.
        EXPECT_EQ(form.Label_SelectLanguage->text(), c.shownLanguage);
    }
}

// Set=0 picks the English column, and a table that is not there cannot translate anything. In both
// cases captions, the event list and the dialogs stay untouched.
TEST(Language, EnglishOrMissingTableChangesNothing) {
    for (const bool withTable : {true, false}) {
        TempConfigRoot root;
        root.writeProfile({QStringLiteral("[Language]"), QStringLiteral("Set=%1").arg(withTable ? 0 : 1)});
        if (withTable)
            root.writeLangTable(
                {QStringLiteral("English\tGerman\tFrench"), QStringLiteral("Version\tV-de\tV-fr")});
        ScriptedDialogs dlg;
        ScopedDialogs use(dlg);
        TForm_Main form(root.path());
        auto *tagged = new QLabel(QStringLiteral("Version"), form.panel(QStringLiteral("Group_Version")));
        hvn::SetCaptionTag(tagged, 1);
        form.FormShow();
        EXPECT_EQ(tagged->text(), "Version");
        EXPECT_TRUE(form.List_Event->toPlainText().isEmpty());
        EXPECT_TRUE(dlg.Messages.isEmpty());
    }
}

// Clicking the German picture writes Set=1 to the profile at once, flags a restart and hides the
// window, rather than translating the open window.
TEST(Language, PictureSavesTheChoiceAndAsksForARestart) {
    TempConfigRoot root;
    root.writeProfile({QStringLiteral("[Language]"), QStringLiteral("Set=0")});
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.FormShow();
    form.show();
    form.Image_Country_GenmanClick();
    EXPECT_TRUE(form.RestartRequested);
    EXPECT_TRUE(form.isHidden());
    EXPECT_TRUE(root.readProfile().contains("Set=1\r\n"));
}

// The lock is held per name and folder. A second instance is refused while the first holds it, and
// it can ask the first to come to the front. Once the first releases, a new instance can acquire
// the lock.
TEST(SingleInstance, SecondStartBringsTheFirstToFrontAndCanTakeOverAfterRelease) {
    QTemporaryDir lockDir;
    hvn::SingleInstance first(QStringLiteral("helvarion-test"), lockDir.path());
    ASSERT_TRUE(first.acquire());
    int fronts = 0;
    QObject::connect(&first, &hvn::SingleInstance::frontRequested, [&] { ++fronts; });

    hvn::SingleInstance second(QStringLiteral("helvarion-test"), lockDir.path());
    EXPECT_FALSE(second.acquire());
    // The first instance answers from its event loop; run it while the second one waits.
    bool sent = false;
    QElapsedTimer t;
    t.start();
    // askRunningToFront waits up to 2000 ms for delivery. The loop below then handles events in 20
    // ms slices, for up to two seconds, until the first instance's frontRequested has fired.
    sent = second.askRunningToFront(2000);
    while (fronts == 0 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(sent);
    EXPECT_EQ(fronts, 1);

    first.release();
    hvn::SingleInstance restarted(QStringLiteral("helvarion-test"), lockDir.path());
    // After release() the same name and lock folder are free again, so a restarted instance gets
    // the lock.
    EXPECT_TRUE(restarted.acquire());
}
