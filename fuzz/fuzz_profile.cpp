// The profile of the last run on arbitrary bytes, read by the window as at start-up: no crash, the device
// list holds only IDs the file stored as found, and the Wi-Fi address is empty or a numeric IPv4 address.
#include "fuzz/window_fixture.h"

#include <QHostAddress>

using namespace hvn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    hvn::TForm_Main &form = window();
    const QString path = writeFile(QStringLiteral("profile/PreviousSet.VIZ"), data, size);
    check(form.LoadPreviousSet(path) == 0);
    answers().Messages.clear();

    const hvn::DeviceList &list = form.DeviceList;
    check(list.Count >= 0 && list.Count <= 254);
    for (int k = 0; k < list.Count; ++k) {
        const int id = list.Ids[static_cast<std::size_t>(k)];
        check(id >= 1 && id <= 254 && form.Bus.FoundIds[static_cast<std::size_t>(id)] == id);
    }
    const QString host = form.Bus.TcpHost;
    check(host.isEmpty() || QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol);
    return 0;
}
