#include "mainwindow/window_parts.h"

#include "layout/page_layouts.h"
#include "logging/logging_parts.h"
#include "mainwindow/autoid/autoid_page.h"
#include "mainwindow/form_main.h"
#include "mainwindow/form_wait.h"
#include "mainwindow/grid.h"
#include "mainwindow/sequences/command_sequences.h"
#include "mainwindow/sequences/service_tools.h"
#include "pages/family1/config_page.h"
#include "pages/family1/control_page.h"
#include "pages/family2/family2_page.h"
#include "pages/family2/japan_page.h"
#include "pages/family2/oem_page.h"
#include "pages/family3/family3_page.h"
#include "pages/main/main_page.h"
#include "panels/creation_order.h"
#include "panels/focus_follow.h"
#include "panels/key_sight.h"
#include "panels/picture_button.h"
#include "panels/wheel_guard.h"
#include "upgrade/upgrade_page.h"

namespace hvn {

// Each part adds one line here: its installer, which fills its panels and registers its poll items,
// command entries and hooks on the window.
void InstallWindowParts(TForm_Main &form) {
    // Over every page, made now or later, the wheel scrolls and never changes a value that writes.
    new WheelGuard(&form);
    // A control that takes the focus by a key or a click shows whole, on a page and in a panel's body.
    new FocusFollow(&form);
    // No key acts on a control the user cannot see whole; a focused control hidden leaves its page focused.
    new KeySight(&form);
    // The Main page's controls exist before anything looks them up.
    InstallMainPage(form.pageEnv(), &form);
    // First: the others plug their hooks into the layout side.
    InstallPageLayouts(form);
    // No panel of these pages is shown before a monitor mode is chosen: their controls, poll items and
    // hooks are built then (or earlier, when something needs them), so the first screen comes up sooner.
    // What they make still takes its place here, before the parts below, in the window's order of
    // widgets.
    CreationOrder *order = CreationOrder::of(&form);
    const CreationOrder::Mark here = order->mark();
    form.DeferredParts = [&form, order, here] {
        order->buildAt(here, [&form] {
            InstallConfigPage(form, form.pageEnv());
            InstallControlPage(form, form.pageEnv());
            InstallFamily2Page(form, form.pageEnv());
            InstallJapanPage(form.pageEnv(), &form);
            InstallOemPage(form.pageEnv(), &form);
            InstallFamily3Page(form.pageEnv(), &form);
            InstallServiceTools(form);
        });
    };
    InstallCommandSequences(form);
    InstallAutoIdPage(form);
    UpgradePageHost upgrade;
    upgrade.Window = &form;
    upgrade.Bus = &form.Bus;
    upgrade.Image_Firmware = form.Image_Firmware;
    upgrade.Image_DataLog = form.Image_DataLog;
    upgrade.ScanIds = [&form] { form.Btn_ScanIDClick(); };
    upgrade.LogGridRows = [](const QTableWidget *grid, LineSink &sink) { LogGridRows(grid, sink); };
    upgrade.ProgramDir = [&form] { return form.programDir(); };
    InstallUpgradePage(std::move(upgrade));
    InstallLogging(
        {&form, form.pageEnv(), [&form] { return form.programDir(); }, &form.StopFlag,
         &form.DataLoggingActive, &form.DeviceList,
         [&form](int code, std::function<int()> run) { form.RegisterCommand(code, std::move(run)); },
         [&form](const std::function<int()> &perDevice) { return form.FanOut(perDevice, true); },
         [&form] { form.ShowWait(); }, [&form] { form.CloseWait(); },
         [&form](const QString &text) { form.Form_wait->setWaitText(text); },
         [&form](int panel, const QString &note) { form.setStatusNote(panel, note); },
         // The device the tree marks: a choice that waits for the line already shows none of the last.
         [&form] {
             const int marked = form.commandTarget();
             return marked >= 0 ? marked : static_cast<int>(form.selectedDevice());
         }});
}

} // namespace hvn
