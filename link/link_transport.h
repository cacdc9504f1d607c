#pragma once
// The steps of one exchange on one transport. Modbus runs the same steps in the same order on each, so
// what differs between the serial line, TCP to the Wi-Fi module and the radio modem sits here: their
// waits, whether a wait handles window events, their address check and how a reply is received.
#include <memory>

namespace hvn {

class Modbus;

class LinkTransport {
public:
    virtual ~LinkTransport() = default;

    // Replies start with the addressed ID. Without that check (TCP: the module answers for every ID)
    // bytes that fit no reply to the request are taken as they came.
    virtual bool addressed() const = 0;
    // The request's frame after its ID, function, address and count: TxFrame and TxLength.
    virtual void frameRequest() = 0;
    // An exception out of a transaction gets a blocked pause and one more try.
    virtual bool retriesAfterException() const { return false; }

    // At the twentieth transaction in a row without a reply: before the exchange, and after it (1 when
    // the port failed).
    virtual void recoverBefore() {}
    virtual int recoverAfter() { return 0; }

    // The late guard: what is left of an earlier reply is waited out before the request. 0 done, 1 the
    // port failed, -1 no connection could be built.
    virtual int guardLate() = 0;
    // Drops whatever waits before the request goes out; 1 when the port failed.
    virtual int purge() = 0;
    // Sends the request; 1 when the port failed.
    virtual int send() = 0;
    // The request was counted: the status bar may show it now.
    virtual void showSent() = 0;
    // Waits for the reply, receives it and takes it as the bus's response; 1 when the port failed.
    virtual int receive() = 0;
    // What the status bar shows after each exchange.
    virtual void showCounters() = 0;
    // After exchange number `tries` of a transaction, whose reply was usable or not: true to send the
    // request once more.
    virtual bool again(int tries, bool answered) {
        static_cast<void>(tries);
        static_cast<void>(answered);
        return false;
    }
    // After the transaction, before its bookkeeping.
    virtual void rest() {}
};

std::unique_ptr<LinkTransport> makeSerialTransport(Modbus &bus);
std::unique_ptr<LinkTransport> makeTcpTransport(Modbus &bus);
std::unique_ptr<LinkTransport> makeRadioTransport(Modbus &bus);

} // namespace hvn
