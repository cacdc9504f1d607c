// Each fault of the simulated chain on the serial line, on virtual time: what the transaction makes of it,
// which counter moves, and that the next request is answered again. Late and slow replies land exactly
// where the case puts them, however busy the machine is.
#include "link/modbus.h"
#include "platform/clock.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"
#include "tests/support/sim_serial_link.h"

#include <gtest/gtest.h>

using namespace hvn;
using K = sim::FaultKind;

namespace {

enum Moved { None, NoReply, Error };

struct FaultCase {
    const char *name;
    sim::Fault fault;
    bool valid;
    bool usable;
    Moved moved;
};

const FaultCase faultCases[] = {
    {"no reply", {K::NoReply, 1, 1, 0, 0}, false, false, NoReply},
    {"late, within the read wait", {K::LateReply, 1, 1, 80, 0}, true, true, None},
    {"late, after the read wait", {K::LateReply, 1, 1, 600, 0}, false, false, NoReply},
    {"bad CRC", {K::BadCrc, 1, 1, 0, 0}, false, false, Error},
    {"another slave's ID", {K::WrongSlaveId, 1, 1, 0, 0}, false, false, NoReply},
    {"another function code", {K::WrongFunction, 1, 1, 0, 0}, true, false, None},
    {"exception reply", {K::ExceptionReply, 1, 1, 2, 0}, true, false, None},
    {"leading 0x00", {K::LeadingByte, 1, 1, 0x00, 0}, false, false, NoReply},
    {"leading 0xFF", {K::LeadingByte, 1, 1, 0xFF, 0}, false, false, NoReply},
    {"in pieces, quickly", {K::SplitReply, 1, 1, 3, 30}, true, true, None},
    {"in pieces, too slowly", {K::SplitReply, 1, 1, 2, 400}, false, false, Error},
    {"truncated", {K::TruncatedReply, 1, 1, 1, 0}, false, false, Error},
    {"trailing bytes", {K::TrailingBytes, 1, 1, 2, 0}, false, false, Error},
};

TEST(SimFaultsOnTheSerialLine, EachGivesItsOutcomeAndTheNextRequestIsAnswered) {
    VirtualClock clock;
    ScopedClock useClock(clock);
    sim::SimChain chain;
    sim::SimDevice device(1, 3, 0x00010001);
    device.Holding[100] = 0x1234;
    chain.addDevice(device);
    test::SimSerialLink link(chain);
    test::RecordingLinkHost host;
    Modbus bus(link.Serial);
    bus.setHost(&host);
    ASSERT_EQ(bus.OpenSerial(QStringLiteral("sim")), 0);
    bus.SetBaudCode(3);
    bus.CurrentSlaveId = 1;
    ASSERT_EQ(bus.Request(100, 1, 3), 0);
    ASSERT_TRUE(bus.ReplyOk(3));

    for (const FaultCase &c : faultCases) {
        SCOPED_TRACE(c.name);
        chain.addFault(c.fault);
        const int tx = bus.TxCount, noReply = bus.NoReplyCount, error = bus.ErrorCount;
        const int failure = bus.FailureCount;
        ASSERT_EQ(bus.Request(100, 1, 3), 0);
        EXPECT_EQ(bus.ResponseValid == 1, c.valid);
        EXPECT_EQ(bus.ReplyOk(3), c.usable);
        if (c.fault.Kind == K::ExceptionReply) {
            const QByteArray reply(reinterpret_cast<const char *>(bus.ResponseBuffer.data()),
                                   bus.ResponseLength);
            EXPECT_EQ(reply.toHex(' '), test::withCrc(test::fromHex("018302")).toHex(' '));
        }
        EXPECT_EQ(bus.TxCount, tx + 1);
        EXPECT_EQ(bus.NoReplyCount - noReply, c.moved == NoReply ? 1 : 0);
        EXPECT_EQ(bus.ErrorCount - error, c.moved == Error ? 1 : 0);
        // A bad reply neither counts as a failure nor ends a run of them; any valid reply ends it.
        EXPECT_EQ(bus.FailureCount, c.moved == NoReply ? failure + 1 : (c.valid ? 0 : failure));
        clock.sleepMs(1000); // past whatever the fault still had on its way
        EXPECT_TRUE(bus.Request(100, 1, 3) == 0 && bus.ReplyOk(3) && bus.Word(0) == 0x1234)
            << "after the fault";
    }
    EXPECT_TRUE(chain.faults().empty());
}

} // namespace
