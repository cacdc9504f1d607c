// Start-up and shutdown of the main window.
#include "mainwindow/form_main.h"
#include "mainwindow/mode_folders.h"
#include "panels/panel_catalog.h"
#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace hvn {

// Every show passes through here, but FormShow runs only on the first one.
void TForm_Main::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A restore from minimised shows the window again; the start-up runs once.
    if (Started)
        return;
    FormShow();
}

void TForm_Main::closeEvent(QCloseEvent *event) {
    // FormClose runs before the close is accepted; a close is never refused.
    FormClose();
    event->accept();
}

void TForm_Main::FormShow() {
    if (Started)
        return;
    // Set before anything can fail, so a start-up that returns early below is not retried on a
    // later show.
    Started = true;
    StopFlag = 1;
    PageIndex = -1;
    {
        // Signals are blocked while page 0 is chosen and every tab hidden, so no page-change
        // handler runs for it.
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentIndex(0);
        for (int i = 0; i < PageControl->count(); ++i)
            PageControl->setTabVisible(i, false);
    }
    MonitorOptions.ReclosureTimeRate = 10;
    MonitorOptions.ReactiveSign = 0;
    ScaleFactors = ::hvn::ScaleFactors();
    ResetPageScrolls();

    ConfigRoot = QDir(ProgramDir).absolutePath() + QLatin1Char('/');
    SettingFilePath = ProfilePath();
    // A result of 1 shows the missing path and asks for another folder; ConfigRoot and
    // SettingFilePath are rebuilt from it and loaded once more. Cancelling or a second failure
    // returns with the tree, panels and mode list left unbuilt.
    if (LoadPreviousSet(SettingFilePath) == 1) {
        dialogs().message(QStringLiteral("No Config File :") + QDir::toNativeSeparators(SettingFilePath));
        const QString chosen =
            dialogs().chooseFolder(QStringLiteral("Please Select a HVN Folder"), ConfigRoot);
        if (chosen.isEmpty())
            return;
        ConfigRoot = QDir(chosen).absolutePath() + QLatin1Char('/');
        SettingFilePath = ProfilePath();
        if (LoadPreviousSet(SettingFilePath) == 1)
            return;
    }

    // Index 0 keeps the captions as built; 1 and 2 translate them and also name the language in
    // the label.
    if (LanguageIndex > 0) {
        LanguageChange(LanguageIndex);
        if (LanguageIndex == 1)
            Label_SelectLanguage->setText(QStringLiteral("German"));
        else if (LanguageIndex == 2)
            Label_SelectLanguage->setText(QStringLiteral("French"));
    }

    IdTreeRoot = new QTreeWidgetItem(TreeView, QStringList(QStringLiteral("Inverters")));
    IdTreeRoot->setData(0, Qt::UserRole + 1, 0);
    BuildIdTree();

    // Every panel starts hidden and collapsed; the two resized below keep their own widths.
    for (GroupPanel *p : Panels) {
        p->hide();
        p->setPanelHeight(CollapsedHeight);
    }
    if (GroupPanel *p = panel(QStringLiteral("Group_PVArrayWiring")))
        p->resize(260, p->height());
    if (GroupPanel *p = panel(QStringLiteral("Group_PVArrayDisplay")))
        p->resize(250, p->height());

    listModeFolders();
}

void TForm_Main::listModeFolders() {
    std::array<QString, MaxModeFolders> names;
    ListMonitorModeFolders(ConfigRoot, names);
    const QSignalBlocker block(Combo_SelectMode);
    // Names of two characters or fewer, empty slots of the fixed array among them, are not
    // offered; with signals blocked and no current item, nothing is chosen until the user picks.
    for (const QString &name : names)
        if (name.size() > 2)
            Combo_SelectMode->addItem(name);
    Combo_SelectMode->setCurrentIndex(-1);
}

void TForm_Main::FormClose() {
    hide();
    ResetPageScrolls();
    StopFlag = 1;
    // A command queued but not begun would write and report to a window no longer there.
    Bus.PendingCommand = PendingCommandRecord();
    // The layout is saved only when a mode is chosen and a hook is set; the settings file is saved
    // either way.
    if (Combo_SelectMode->currentIndex() >= 0 && Hooks.SaveLayoutOnClose)
        Hooks.SaveLayoutOnClose();
    SettingFilePath = ProfilePath();
    SavePreviousSet(SettingFilePath);
}

void TForm_Main::ResetPageScrolls() {
    for (QScrollArea *s : PageScrolls) {
        s->horizontalScrollBar()->setValue(0);
        s->verticalScrollBar()->setValue(0);
    }
}

} // namespace hvn
