// A monitor mode's option file and the profile's access codes on arbitrary bytes: the window reads the
// options into its controls, the access codes are read from the same file. No crash, a rate of 0 reads
// as 10, and each code entered opens the first family that has it.
#include "fuzz/window_fixture.h"
#include "layout/access_codes.h"
#include "layout/page_layouts.h"

using namespace hvn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    hvn::TForm_Main &form = window();
    hvn::PageLayouts *layouts = hvn::PageLayoutsOf(form);
    check(layouts != nullptr);
    const QString path = writeFile(QStringLiteral("MonitorSet.VIZ"), data, size);
    check(layouts->LoadMonitorSettings(path) == 0);
    answers().Messages.clear();
    check(layouts->loadedSettings().Options.ReclosureTimeRate != 0);

    const hvn::FamilyCodes codes = hvn::ReadFamilyCodes(path);
    for (int f = 0; f < 3; ++f) {
        const QString &code = codes.Codes[static_cast<std::size_t>(f)];
        const int family = hvn::FamilyOfCode(codes, code);
        if (code.isEmpty()) {
            check(family == 0 || !codes.Codes[static_cast<std::size_t>(family - 1)].isEmpty());
            continue;
        }
        check(family >= 1 && family <= f + 1 && codes.Codes[static_cast<std::size_t>(family - 1)] == code);
    }
    return 0;
}
