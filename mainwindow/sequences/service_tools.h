#pragma once
// The second family's service tools on the window: their panels and poll items, and the energy clone's
// runner entries (410 read, 411 write).
namespace hvn {

class ServicePage;
class TForm_Main;

ServicePage *InstallServiceTools(TForm_Main &form);

} // namespace hvn
