/*
 * Runs the main window's pages: monitor-mode choice, tab changes, page layout files, the mode's
 * option file, access codes, and design mode's popup and panel dragging. One PageLayouts object, a
 * child of the window widget that is found by its object name, holds the last settings read
 * (Loaded), whether the popup is enabled, and the GroupDrag. A mode choice reads the option file,
 * applies it and shows the first page. Each page change first saves the page being left (in design
 * mode only), then loads the shown page's layout. Event filters feed dragging, mouse positions and
 * the popup, whose items reach Pop_Click.
 */
#include "layout/page_layouts.h"

#include "layout/access_codes.h"
#include "layout/controls.h"
#include "layout/layout_sections.h"
#include "layout/page_window.h"
#include "layout/popup_menu.h"
#include "layout/variants.h"
#include "link/convert.h"
#include "panels/focus_follow.h"
#include "panels/shown_from.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace hvn {

namespace {

// Layout files come from users' hands: heights and positions beyond any page are not taken as they stand.
constexpr int MaxPanelExtent = 10000;

QString extension() {
    return QString::fromLatin1(ConfigFileExtension);
}

// Negative positions become 0 and large ones become MaxPanelExtent, so a panel read from a file
// never lands at a negative position.
int clampPosition(int v) {
    return std::clamp(v, 0, MaxPanelExtent);
}

// A decoded height that no panel can have keeps the panel off every page.
int usableHeight(int h) {
    // For example, a decoded 0 or 20000 becomes 40.
    return h >= 1 && h <= MaxPanelExtent ? h : CollapsedHeight;
}

// Returns the typed text. When the dialog is not confirmed, it returns the prefilled "Password"
// again.
QString askAccessCode() {
    QString value = QStringLiteral("Password");
    if (!dialogs().input(QStringLiteral("Input Password Please"), QString(), value, true))
        value = QStringLiteral("Password");
    return value;
}

} // namespace

// Popup item tags go to Pop_Click, user mode choices and every current-tab change reach their
// handlers, and closing the window saves through SaveOnClose. QComboBox::activated fires only on a
// user's choice, so setting the combo's index in code calls no handler.
PageLayouts::PageLayouts(PageWindow &form) : QObject(form.widget()), Form(form) {
    setObjectName(QStringLiteral("PageLayouts"));
    ScrollPopMenu = BuildScrollPopMenu(Form.widget(), [this](int tag) { Pop_Click(tag); });

    connect(Form.Combo_SelectMode, QOverload<int>::of(&QComboBox::activated), this,
            [this] { Combo_SelectModeChange(); });
    connect(Form.PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    Form.Hooks.SaveLayoutOnClose = [this] { SaveOnClose(); };

    for (GroupPanel *p : Form.groupPanels())
        p->installEventFilter(this);
    // Only the first four page boxes record the mouse; the popup opens over the first five and the tabs.
    QScrollArea *scrolls[5] = {Form.Scroll_Page1, Form.Scroll_Page2, Form.Scroll_Page3, Form.Scroll_Page4,
                               Form.Scroll_Page5};
    for (int k = 0; k < 5; ++k) {
        QWidget *box = Form.pageBox(k);
        // Mouse tracking delivers moves without a pressed button; that is how the last mouse
        // position over a bare page box is kept for placing panels.
        box->setMouseTracking(k < 4);
        box->installEventFilter(this);
        scrolls[k]->viewport()->installEventFilter(this);
    }
    Form.PageControl->installEventFilter(this);
}

// A second install returns the first object. As a child of the window widget, the object is
// deleted along with it.
PageLayouts &InstallPageLayouts(PageWindow &form) {
    if (PageLayouts *existing = PageLayoutsOf(form))
        return *existing;
    return *new PageLayouts(form);
}

// Only a direct child named "PageLayouts", the name the constructor sets, is found.
PageLayouts *PageLayoutsOf(const PageWindow &form) {
    return form.widget()->findChild<PageLayouts *>(QStringLiteral("PageLayouts"), Qt::FindDirectChildrenOnly);
}

// ---------------------------------------------------------------- paths and tabs

QString PageLayouts::modeFolder(const QString &mode) const {
    return Form.ConfigRoot + mode + QLatin1Char('/');
}

// For example, mode "A" with number 2 gives ConfigRoot + "A/MonitorSet2.VIZ". The option file in
// the same folder has no number.
QString PageLayouts::layoutPath(const QString &mode, int number) const {
    return modeFolder(mode) + QStringLiteral("MonitorSet") + QString::number(number) + extension();
}

// Counts the visible tabs before the current one: with tab 1 hidden and tab 2 current, the result
// is 1. A hidden or missing current tab gives -1.
int PageLayouts::shownPageIndex() const {
    const QTabWidget *pc = Form.PageControl;
    const int current = pc->currentIndex();
    if (current < 0 || !pc->isTabVisible(current))
        return -1;
    int shown = 0;
    for (int i = 0; i < current; ++i)
        shown += pc->isTabVisible(i) ? 1 : 0;
    return shown;
}

// Inverse of shownPageIndex. Signals are blocked, so callers must run PageControlChange
// themselves. A k beyond the visible tabs changes nothing.
void PageLayouts::selectShownPage(int k) {
    QTabWidget *pc = Form.PageControl;
    const QSignalBlocker block(pc);
    for (int i = 0, shown = 0; i < pc->count(); ++i) {
        if (!pc->isTabVisible(i))
            continue;
        if (shown++ == k) {
            pc->setCurrentIndex(i);
            return;
        }
    }
}

// Design mode shows all seven sheets. Otherwise only sheet 1 shows, plus sheets 2 and 3 unless
// HideTab is 1. AutoID and firmware are hidden either way, and blocked signals keep these changes
// from counting as page changes.
void PageLayouts::showTabs(bool design) {
    QTabWidget *pc = Form.PageControl;
    const QSignalBlocker block(pc);
    QWidget *sheets[7] = {Form.TabSheet1, Form.TabSheet2, Form.TabSheet3, Form.TabSheet4,
                          Form.TabSheet5, Form.TabSheet6, Form.TabSheet7};
    for (int k = 0; k < 7; ++k) {
        bool shown = design || k == 0 || (k <= 2 && Form.HideTab != 1);
        pc->setTabVisible(pc->indexOf(sheets[k]), shown);
    }
    pc->setTabVisible(pc->indexOf(Form.Tab_AutoID), false);
    pc->setTabVisible(pc->indexOf(Form.Tab_Firmware), false);
    pc->setTabText(pc->indexOf(Form.TabSheet2),
                   design ? QStringLiteral("Config9826") : QStringLiteral("Config"));
    pc->setTabText(pc->indexOf(Form.TabSheet3), design ? QStringLiteral("Ctrl9826") : QStringLiteral("Ctrl"));
    Form.Radio_ComSub1g->setVisible(design);
}

// On the AutoID tab, panels go into the content of its scroll area, or into a widget of that name
// if it is not a scroll area. On other tabs they go into the shown page's box.
QWidget *PageLayouts::boxForShownPage() const {
    if (Form.PageControl->currentWidget() == Form.Tab_AutoID) {
        if (auto *scroll = Form.widget()->findChild<QScrollArea *>(QStringLiteral("Scroll_AutoID")))
            return scroll->widget();
        return Form.widget()->findChild<QWidget *>(QStringLiteral("Scroll_AutoID"));
    }
    return Form.pageBox(shownPageIndex());
}

// Shown pages 1 to 6 use their own scroll area; 0, -1 and anything else use the first. The size of
// that scroll area, not of its content, bounds a drag.
QScrollArea *PageLayouts::boundsBoxForShownPage() const {
    QScrollArea *scrolls[7] = {Form.Scroll_Page1, Form.Scroll_Page2, Form.Scroll_Page3, Form.Scroll_Page4,
                               Form.Scroll_Page5, Form.Scroll_Page6, Form.Scroll_Page7};
    const int k = shownPageIndex();
    return k >= 1 && k <= 6 ? scrolls[k] : scrolls[0];
}

// ---------------------------------------------------------------- monitor-mode switch

void PageLayouts::applyOptions() {
    const MonitorOptionValues &o = Form.MonitorOptions;
    SetControlShown(Form.widget(), QStringLiteral("Group_ConstVolt"), o.ConstVoltShown == 1);
    if (ApplyJapanUserSetVariant)
        ApplyJapanUserSetVariant(o.JapanUserSettingMode);
    ApplyVacProtectMode(Form.widget(), o.VacProtectMode);
    ApplyFreqProtectionCaptions(Form.widget(), o.ShowGsFacMode);
    ApplyQofUCaptions(Form.widget(), o.ShowQofUMode);
    ApplyFanFailWidths(Form.widget(), o.FanFailOption);
    // Other values of ReactivePowerMode leave both boxes as they were.
    if (o.ReactivePowerMode == 0 || o.ReactivePowerMode == 1) {
        SetControlShown(Form.widget(), QStringLiteral("Combo_ReactiveMode"), o.ReactivePowerMode == 0);
        SetControlShown(Form.widget(), QStringLiteral("Combo_ReactiveModeForJapan"),
                        o.ReactivePowerMode == 1);
    }
    for (const char *name : {"Label_ShowLang", "Label_LanguageSelect", "Combo_LanguageSelect"})
        SetControlShown(Form.widget(), QString::fromLatin1(name), o.LanguageSelectShown == 1);
    // LoadCurrentPageLayout shows a panel only when its height equals its tag. So when
    // ActiveSlopeShown is 1, a layout must store 250 for this panel, and otherwise 200.
    if (GroupPanel *p = Form.panel(QStringLiteral("Group_ActivePower")))
        p->setTag(o.ActiveSlopeShown == 1 ? 250 : 200);
}

void PageLayouts::Combo_SelectModeChange() {
    // Clicks post again only once the chosen mode's panels have read the device.
    ForgetReadFrom(Form.widget());
    if (Form.Hooks.StopDataLogOnModeChoice)
        Form.Hooks.StopDataLogOnModeChoice();
    Form.Timer_Datalog->stop();
    Form.Timer_Record->stop();
    const QString name = Form.Combo_SelectMode->currentText();
    // With no mode name nothing more happens, although both timers have already stopped.
    if (name.isEmpty())
        return;
    Form.buildDeferredParts();
    Form.SettingFilePath = modeFolder(name) + QStringLiteral("MonitorSet") + extension();

    // Loads the factory layout for the current page number, then shows the design mode's name in
    // the combo without a signal. No option file is read on this path, and DesignModeActive keeps
    // its value.
    if (name == QLatin1String(FactoryModeName)) {
        Form.SettingFilePath = Form.ConfigRoot + QLatin1String(FactoryLayoutFolder) +
                               QStringLiteral("MonitorSet") + QString::number(Form.PageIndex) + extension();
        LoadCurrentPageLayout();
        const int design = Form.Combo_SelectMode->findText(QLatin1String(DesignModeName), Qt::MatchExactly);
        if (design >= 0) {
            const QSignalBlocker block(Form.Combo_SelectMode);
            Form.Combo_SelectMode->setCurrentIndex(design);
        }
        return;
    }

    // A missing option file is reported, but the options already in the form are still applied.
    if (LoadMonitorSettings(Form.SettingFilePath) == 1)
        dialogs().message(QStringLiteral("No Found Setting File1"));
    applyOptions();
    if (LoadCountryList)
        LoadCountryList(Form.ConfigRoot + name);

    const std::uint8_t previous = Form.DesignModeActive;
    const bool design = name == QLatin1String(DesignModeName);
    Form.DesignModeActive = design ? 1 : 0;
    PopupEnabled = design;
    showTabs(design);
    selectShownPage(0);
    // Entering design mode must not save the arrangement of the mode before into the design layouts.
    if (previous == 0 && design) {
        Form.DesignModeActive = 0;
        PageControlChange();
        Form.DesignModeActive = 1;
    } else {
        // DesignModeActive already holds the new value, so leaving design mode skips the save too.
        PageControlChange();
    }

    ApplyOutputTitles(Form.widget(), Form.MonitorOptions.ShowAcTitle);
    if (Form.Hooks.CountryListInit)
        Form.Hooks.CountryListInit();
    Form.ExeSelectInv(0);
    Form.clearPendingCommand();
    // With the code cleared, the next visit to a page past the first asks for it again.
    Form.EnteredFamilyCode.clear();
    // A running loop polls the new layout from its next pass; only a port handed back needs a new loop.
    if (Form.connected() && !Form.pollLoopRunning())
        Form.StartPollLoopQueued();
}

// ---------------------------------------------------------------- page change and access codes

void PageLayouts::PageControlChange() {
    changePage();
    // Qt gave the focus back to the page shown before the change put every page back to its top left: the
    // control that holds it must show again, or the next key goes to it unseen.
    QWidget *focused = QApplication::focusWidget();
    if (focused && Form.PageControl->currentWidget()->isAncestorOf(focused))
        ShowFocusedControl(focused);
}

void PageLayouts::changePage() {
    if (Form.Combo_SelectMode->currentIndex() < 0)
        return;
    // The save comes before PageIndex changes, so it writes the page being left; only then is the
    // new index taken and its layout loaded.
    SaveCurrentPageLayout();
    Form.PageIndex = shownPageIndex();
    QWidget *tab = Form.PageControl->currentWidget();
    if (Form.PageIndex < 0 || tab == Form.Tab_Firmware || tab == Form.Tab_AutoID)
        return;

    int number = Form.PageIndex;
    // Outside design mode, only shown pages 1 and 2 need a code, pages past 2 load nothing, and
    // the file number comes from the code's family. In design mode, the number is the shown page
    // index.
    if (!Form.DesignModeActive && Form.PageIndex > 0) {
        if (Form.PageIndex > 2)
            return;
        // Codes are read from the profile on every change. The user is asked only when the code
        // already entered matches no family.
        const FamilyCodes codes = ReadFamilyCodes(Form.ProfilePath());
        if (FamilyOfCode(codes, Form.EnteredFamilyCode) == 0) {
            Form.EnteredFamilyCode.clear();
            Form.EnteredFamilyCode = askAccessCode();
            if (FamilyOfCode(codes, Form.EnteredFamilyCode) == 0) {
                dialogs().message(QStringLiteral("Password Error"));
                // Goes back to the first page, which needs no code, so the nested change ends
                // without asking again.
                selectShownPage(0);
                PageControlChange();
                return;
            }
        }
        number = FamilyLayoutFileNumber(FamilyOfCode(codes, Form.EnteredFamilyCode), Form.PageIndex);
    }
    Form.SettingFilePath = layoutPath(Form.chosenModeName(), number);
    LoadCurrentPageLayout();
}

// Returns 1 in design mode, for a code already entered that matches, or for one typed now. Returns
// 0 after a wrong code has been reported.
int PageLayouts::CheckPageAccess() {
    if (Form.DesignModeActive)
        return 1;
    const FamilyCodes codes = ReadFamilyCodes(Form.ProfilePath());
    if (FamilyOfCode(codes, Form.EnteredFamilyCode) != 0)
        return 1;
    Form.EnteredFamilyCode.clear();
    Form.EnteredFamilyCode = askAccessCode();
    if (FamilyOfCode(codes, Form.EnteredFamilyCode) != 0)
        return 1;
    dialogs().message(QStringLiteral("Password Error"));
    return 0;
}

// ---------------------------------------------------------------- option file

int PageLayouts::LoadMonitorSettings(const QString &path) {
    // Returns 1 and changes nothing when the file did not exist. The whole read is kept in Loaded,
    // so a later save starts from it.
    const IniFile ini(path);
    if (!ini.existed())
        return 1;
    MonitorSettings settings;
    ReadMonitorSettings(ini, settings);
    Form.MonitorOptions = settings.Options;
    Loaded = settings;
    ApplyMonitorSettingsToControls(Form.widget(), settings);
    return 0;
}

// Returns 1 with a message when the file did not exist; with write false, that check is all it
// does. Otherwise options come from the form, and captions and rows come from the controls, with
// Loaded used where a control is missing. A failed save is reported but still returns 0.
int PageLayouts::SaveMonitorSettings(const QString &path, bool write) {
    IniFile ini(path);
    if (!ini.existed()) {
        dialogs().message(QStringLiteral("No found Setting File"));
        return 1;
    }
    if (!write)
        return 0;
    MonitorSettings settings = Loaded;
    settings.Options = Form.MonitorOptions;
    GatherMonitorSettingsFromControls(Form.widget(), settings);
    WriteMonitorSettings(ini, settings);
    if (QString failure; !ini.save(&failure))
        dialogs().message(failure);
    return 0;
}

// ---------------------------------------------------------------- page layout files

int PageLayouts::LoadPageLayout(const QString &path) {
    // Returns 1 when the file did not exist. Panels without a section are left alone, and a panel
    // whose height reads as collapsed keeps its old position.
    const IniFile ini(path);
    if (!ini.existed())
        return 1;
    for (GroupPanel *p : Form.groupPanels()) {
        const QString section = p->section();
        if (section.isEmpty())
            continue;
        const int h =
            DecodeLayoutHeight(SafeStrToInt(ini.readString(section, QStringLiteral("Height"))), section);
        p->setPanelHeight(usableHeight(h));
        if (h == CollapsedHeight)
            continue;
        const int left = SafeStrToInt(ini.readString(section, QStringLiteral("Left")));
        const int top = SafeStrToInt(ini.readString(section, QStringLiteral("Top")));
        p->move(clampPosition(left), clampPosition(top));
    }
    return 0;
}

// Does nothing without a box, and leaves the panels as they are when the file is missing.
// Otherwise every panel is hidden first; then those whose height equals their tag move into the
// box and show, so panels of the page just left disappear.
void PageLayouts::LoadCurrentPageLayout() {
    QWidget *box = Form.pageBox(shownPageIndex());
    if (!box)
        return;
    if (LoadPageLayout(Form.SettingFilePath) == 1) {
        dialogs().message(QStringLiteral("No Found Setting File2"));
        return;
    }
    for (GroupPanel *p : Form.groupPanels())
        p->hide();
    for (GroupPanel *p : Form.groupPanels()) {
        if (p->height() != p->tag())
            continue;
        if (p->parentWidget() != box)
            p->setParent(box); // keeps Top and Left
        p->show();
    }
}

// A panel counts as placed only when its parent is pageBox and its height equals its tag; the rest
// store 40 and get no new Top or Left. For example, "Factory" has the name sum 728, so a height of
// 280 is stored as 1008.
int PageLayouts::SavePageLayout(const QString &path, QWidget *pageBox) {
    IniFile ini(path);
    if (!ini.existed()) {
        dialogs().message(QStringLiteral("No found Setting File"));
        return 1;
    }
    for (GroupPanel *p : Form.groupPanels()) {
        const QString section = p->section();
        if (section.isEmpty())
            continue;
        const int h = EncodeLayoutHeight(section, p->height(), p->tag(), p->parentWidget() == pageBox);
        ini.writeInt(section, QStringLiteral("Height"), h);
        if (h == CollapsedHeight)
            continue;
        ini.writeInt(section, QStringLiteral("Top"), p->y());
        ini.writeInt(section, QStringLiteral("Left"), p->x());
    }
    if (QString failure; !ini.save(&failure))
        dialogs().message(failure);
    return 0;
}

// Page scrolls are reset in every mode, but a file is written only in design mode, into the design
// mode's folder under the page number. SettingFilePath is left pointing at that file.
void PageLayouts::SaveCurrentPageLayout() {
    if (Form.Combo_SelectMode->currentIndex() < 0 || Form.PageIndex == -1)
        return;
    Form.ResetPageScrolls();
    if (Form.DesignModeActive != 1)
        return;
    Form.SettingFilePath = layoutPath(QLatin1String(DesignModeName), Form.PageIndex);
    if (Form.PageIndex >= 0 && Form.PageIndex <= 6)
        SavePageLayout(Form.SettingFilePath, Form.pageBox(Form.PageIndex));
}

// Nothing happens without a chosen mode. Outside design mode, the option file is only checked for
// existence, not written.
void PageLayouts::SaveOnClose() {
    const QString mode = Form.chosenModeName();
    if (mode.isEmpty())
        return;
    SaveCurrentPageLayout();
    Form.SettingFilePath = modeFolder(mode) + QStringLiteral("MonitorSet") + extension();
    SaveMonitorSettings(Form.SettingFilePath, Form.DesignModeActive == 1);
}

// ---------------------------------------------------------------- design mode

void PageLayouts::showPanel(const char *name) {
    // The panel takes its tag as its height and goes to the last recorded mouse position in the
    // shown page's box.
    if (GroupPanel *p = Form.panel(QString::fromLatin1(name)))
        Drag.ShowGroupAtMouse(p, p->tag(), boxForShownPage());
}

void PageLayouts::popupRequested(const QPoint &globalPos) {
    if (PopupEnabled)
        ScrollPopMenu->popup(globalPos);
}

// Tags that name a panel only show that panel. The others set an option to the tag minus the first
// tag of its group; for example, 2023 sets VacProtectMode to 2. Options changed here reach the
// file only through SaveOnClose in design mode.
void PageLayouts::Pop_Click(int tag) {
    const QString panelName = PopupPanelOfTag(tag);
    if (!panelName.isEmpty()) {
        showPanel(panelName.toLatin1().constData());
        return;
    }
    MonitorOptionValues &o = Form.MonitorOptions;
    QWidget *root = Form.widget();
    switch (tag) {
    case 1010:
    case 1011:
        showPanel("Group_Version");
        o.VersionShowDateCode = tag - 1010;
        break;
    case 1025:
    case 1026:
        SetControlShown(root, QStringLiteral("Group_ConstVolt"), tag == 1025);
        o.ConstVoltShown = tag == 1025 ? 1 : 0;
        break;
    case 1020:
    case 1021:
        showPanel("Group_Status");
        o.InverterState = tag - 1020;
        break;
    case 1030:
        o.ShowAcMode = 0;
        ApplyVoltageTitles(root, -1);
        break;
    case 1032:
        o.ShowAcMode = 2;
        ApplyVoltageTitles(root, 2);
        break;
    case 1036:
    case 1037:
        o.ShowAcTitle = tag - 1036;
        ApplyOutputTitles(root, o.ShowAcTitle);
        break;
    case 1038:
        o.ShowAcMode = 3;
        ApplyVoltageTitles(root, -1);
        break;
    case 1120:
    case 1121: {
        showPanel(tag == 1120 ? "Group_Temper1" : "Group_Temper2");
        // Each group fills its four labels with fixed captions; tag 1121 writes labels 4 to 7.
        static const char *const captions[2][4] = {{"Ambient", "Boost-1", "Boost-2", "Inverter-S"},
                                                   {"THS_R", "THS_S", "THS_T", "TAMB"}};
        const int group = tag - 1120;
        for (int i = 0; i < 4; ++i)
            SetControlCaption(root, QString::fromLatin1(TemperCaptionLabels()[group * 4 + i]),
                              QString::fromLatin1(captions[group][i]));
        break;
    }
    case 1210:
    case 1211:
        o.WritePermissionLocked = tag == 1210 ? 1 : 0;
        break;
    case 2012:
    case 2013:
        showPanel("Group_Country");
        for (const char *name : {"Label_ShowLang", "Label_LanguageSelect", "Combo_LanguageSelect"})
            SetControlShown(root, QString::fromLatin1(name), tag == 2012);
        o.LanguageSelectShown = tag == 2012 ? 1 : 0;
        break;
    case 2021:
    case 2022:
    case 2023:
    case 2024:
        showPanel("Group_UacProtection");
        o.VacProtectMode = tag - 2021;
        ApplyVacProtectMode(root, o.VacProtectMode);
        break;
    case 2030:
    case 2031:
    case 2032:
        showPanel("Group_FreqProtection");
        o.ShowGsFacMode = tag - 2030;
        ApplyFreqProtectionCaptions(root, o.ShowGsFacMode);
        break;
    case 2180:
    case 2181:
        showPanel("Group_FanFail");
        o.FanFailOption = tag - 2180;
        ApplyFanFailWidths(root, o.FanFailOption);
        break;
    case 3000:
    case 3001:
        o.ReactiveSign = tag - 3000;
        break;
    case 3002:
    case 3003:
        o.CosPhiSet = tag - 3002;
        break;
    case 3010:
    case 3011:
        showPanel("Group_ReactivePower");
        SetControlShown(root, QStringLiteral("Combo_ReactiveMode"), tag == 3010);
        SetControlShown(root, QStringLiteral("Combo_ReactiveModeForJapan"), tag == 3011);
        o.ReactivePowerMode = tag - 3010;
        break;
    case 3020:
    case 3021:
        showPanel("Group_QUCtrl");
        o.ShowQofUMode = tag - 3020;
        ApplyQofUCaptions(root, o.ShowQofUMode);
        break;
    case 3040:
    case 3041:
        // The tag changes before showPanel, so the panel comes up at the new height.
        if (GroupPanel *p = Form.panel(QStringLiteral("Group_ActivePower")))
            p->setTag(tag == 3041 ? 250 : 200);
        o.ActiveSlopeShown = tag == 3041 ? 1 : 0;
        showPanel("Group_ActivePower");
        break;
    case 50210:
    case 50211:
    case 50212:
    case 50213:
    case 50214: {
        // The index is the tag minus 50210, so 50213 gives variant 10 and 50214 gives 3.
        static const std::int32_t variants[5] = {0, 1, 2, 10, 3};
        const std::int32_t variant = variants[tag - 50210];
        showPanel("Group_JapUserSet");
        if (ApplyJapanUserSetVariant)
            ApplyJapanUserSetVariant(variant);
        o.JapanUserSettingMode = variant;
        break;
    }
    default:
        break;
    }
}

// A press on a title raises the panel and starts a drag in any mode, but moves act only in design
// mode. Moves return false so the panel still receives them. Presses and double-clicks on the
// title are consumed, and a double-click hides the panel only in design mode.
bool PageLayouts::titleEvent(GroupPanel *panel, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!panel->onTitle(pos))
            return false;
        panel->raise();
        Drag.StartDrag(pos.x(), pos.y());
        return true;
    }
    case QEvent::MouseMove: {
        if (Form.DesignModeActive != 1)
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        Drag.MoveGroup(panel, pos.x(), pos.y(), boundsBoxForShownPage()->size());
        return false;
    }
    case QEvent::MouseButtonRelease:
        Drag.EndDrag();
        return false;
    case QEvent::MouseButtonDblClick: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!panel->onTitle(pos))
            return false;
        if (Form.DesignModeActive == 1)
            Drag.HideGroup(panel);
        return true;
    }
    default:
        return false;
    }
}

// Every event of a group panel goes to titleEvent. On the other watched widgets, context menus
// open the popup when it is enabled and are consumed. Mouse moves over one of the first four page
// boxes, away from any child, record the position in that box's coordinates for showPanel.
bool PageLayouts::eventFilter(QObject *watched, QEvent *event) {
    if (auto *panel = qobject_cast<GroupPanel *>(watched))
        return titleEvent(panel, event);
    if (event->type() == QEvent::ContextMenu) {
        if (!PopupEnabled)
            return false;
        popupRequested(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *box = qobject_cast<QWidget *>(watched);
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (Form.pageOfBox(box) >= 0 && Form.pageOfBox(box) < 4 && !box->childAt(pos)) {
            Drag.MouseX = pos.x();
            Drag.MouseY = pos.y();
        }
    }
    return false;
}

} // namespace hvn
