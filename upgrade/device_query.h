#pragma once
// The device list's bootloader exchanges with every listed device on the RS-485 line: the boot-mode
// query, whether the application runs, and the identity and versions the image is checked against.
// Results go into the upgrade tool's per-device tables; no window is involved.
#include "link/line_sink.h"
#include "upgrade/upgrade_tool.h"

namespace hvn {

// The boot-mode query of every listed device (its bootloader version, kept as it was without a valid
// reply), then whether its application answers a Modbus read. 1 when that read failed on the transport.
int QueryBootModes(upgradeTool &tool, LineSink &log, double waitScale = 1.0);

// Product ID, serial number, model name, and hardware and software versions for the image's processor,
// one after another. Each listed device starts from unknown; one without a usable reply keeps the rest
// unknown and the listing goes on with the next device. 1 when any device was left so.
int ReadDeviceInfo(upgradeTool &tool, LineSink &log, double waitScale = 1.0);

} // namespace hvn
