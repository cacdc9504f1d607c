/*
 * Builds the service page on the window and registers the energy clone's read and write as
 * command-runner entries that call the clone held by that page.
 */
#include "mainwindow/sequences/service_tools.h"

#include "link/command_codes.h"
#include "mainwindow/form_main.h"
#include "pages/family2/service_energy_clone.h"
#include "pages/family2/service_page.h"

namespace hvn {

ServicePage *InstallServiceTools(TForm_Main &form) {
    ServicePage *page = InstallServicePage(form.pageEnv(), &form);
    // Each entry keeps this raw pointer, so it is valid only while the page lives.
    EnergyClone *clone = &page->clone();
    form.RegisterCommand(PendingCommandCode::EnergyCloneRead, [clone] { return clone->Read(); });
    form.RegisterCommand(PendingCommandCode::EnergyCloneWrite, [clone] { return clone->Write(); });
    return page;
}

} // namespace hvn
