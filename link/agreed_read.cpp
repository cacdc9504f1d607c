#include "link/agreed_read.h"

#include "link/modbus.h"

#include <QByteArray>
#include <optional>

namespace hvn {

namespace {

// The reply's function and data when the read got a usable reply of its own.
std::optional<QByteArray> answerOf(const Modbus &bus, const AgreedRead &read) {
    if (bus.DroppedByConfirmation)
        return std::nullopt;
    const int dataBytes = 2 * read.Count;
    const bool values = bus.ReplyOk(read.Function) && bus.ResponseBuffer[2] == dataBytes &&
                        bus.ResponseLength >= dataBytes + 5;
    if (!values && !bus.ExceptionReplied(read.Function))
        return std::nullopt;
    const int length = values ? dataBytes + 2 : 2;
    return QByteArray(reinterpret_cast<const char *>(bus.ResponseBuffer.data()) + 1, length);
}

int send(Modbus &bus, const AgreedRead &read) {
    if (read.Request)
        return read.Request(read.Address, read.Count, read.Function);
    return bus.RequestOwn(read.Address, read.Count, read.Function) != 0 || bus.ModuleUnreachable ? 1 : 0;
}

} // namespace

Agreement ReadUntilAgreed(Modbus &bus, const AgreedRead &read) {
    std::optional<QByteArray> last;
    bool answered = false;
    for (int failed = 0; failed < read.Tries;) {
        if (send(bus, read) != 0)
            return Agreement::TransportFailure;
        const std::optional<QByteArray> answer = answerOf(bus, read);
        if (read.StopAt && read.StopAt(bus, !answer))
            return Agreement::Stopped;
        if (answer && last == answer)
            return Agreement::Agreed;
        // A read without its own reply breaks the run: the next usable one starts it again.
        if (!answer || last)
            ++failed;
        answered = answered || answer.has_value();
        last = answer;
    }
    return answered ? Agreement::Disagreed : Agreement::Unusable;
}

} // namespace hvn
