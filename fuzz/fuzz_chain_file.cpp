// The simulator's chain file on arbitrary text: no crash, and a file that was refused says where. Map=
// files are looked up in a folder of fixed maps (one names itself, to reach the nesting limit).
#include "sim/chain_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

std::string mapFolder() {
    char pattern[] = "/tmp/hvn-fuzz-maps-XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    check(dir != nullptr);
    const std::string folder(dir);
    std::ofstream(folder + "/a.map") << "HR.100-103=1,2,3,4\nIR.5=0x10\nCoil.7=1\n";
    std::ofstream(folder + "/self.map") << "HR.1=1\nMap=self.map\n";
    std::ofstream(folder + "/bad.map") << "HR.x=1\n";
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string folder = mapFolder();
    const std::string text(reinterpret_cast<const char *>(data), size);
    // A path could name a device file that never ends (/dev/zero) or never answers: only the maps above.
    if (text.find('/') != std::string::npos)
        return 0;
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    if (!hvn::sim::parseChain(text, folder, devices, error))
        check(!error.empty());
    return 0;
}
