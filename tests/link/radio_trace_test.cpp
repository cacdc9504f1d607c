// The radio transport seen from outside, request by request: when each modem command goes out, how often
// window events run in each wait, what the status bar and the log are told, the repeat on the other
// frequency, and the modem's re-initialisation at the twentieth transaction without a reply.
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "tests/link/link_trace.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <set>

using namespace hvn;
using hvn::test::LinkTrace;
using hvn::test::ScriptedSerial;

namespace {

constexpr int Main = 928900000;
constexpr int Fallback = 900000000;

class RadioTrace : public ::testing::Test {
protected:
    void SetUp() override {
        trace.watch(*serial);
        m.setHost(&trace);
        ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyRadioTrace0")), 0);
        m.SetBaudCode(3);
        m.TransportMode = TransportRadio;
        m.RadioFrequency = Main;
        m.RadioFallbackFrequency = Fallback;
        m.ModemFrequency = Main;
        m.CurrentSlaveId = 2;
        // The modem: every command is answered "Ok" 20 ms later; after "rf rx_con on" the device's reply
        // is reported 300 ms later when the device is heard on the frequency the modem is tuned to.
        serial->OnWrite = [this](ScriptedSerial &port, const QByteArray &w) {
            const qint64 now = clock.nowMs();
            if (w.startsWith("rf set_freq "))
                tunedTo = w.mid(12).toInt();
            if (w == "rf rx_con on" && heardOn.count(tunedTo))
                port.deliverAt(now + 300, "radio_rx 0204021234F047 -45 7\r\n");
            else
                port.deliverAt(now + 20, "Ok\r\n");
        };
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    LinkTrace trace{clock};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Modbus m{serial};
    int tunedTo = Main;
    std::set<int> heardOn{Main};
};

// Before the request 200 ms, after each modem command 50 ms (100 ms after a tuning), the receive window
// until the report has come and the modem has been quiet 20 ms, or 900 ms: window events every 10 ms in
// all of them. A request that gets no reply goes out again on the other frequency.
TEST_F(RadioTrace, EachWaitOfATransaction) {
    trace.mark("read, heard on the main frequency");
    EXPECT_EQ(m.Request(40963, 1, 4), 0);
    EXPECT_TRUE(m.ReplyOk(4));

    trace.mark("read, heard on the fallback frequency only");
    heardOn = {Fallback};
    EXPECT_EQ(m.Request(40963, 1, 4), 0);
    EXPECT_TRUE(m.ReplyOk(4));

    const LinkTrace::Lines expected = {
        "0 open /dev/ttyRadioTrace0",
        "0 speed 4800",
        "0 purge in",
        "0 purge out",
        "0 status 4 \"COM Open\"",
        "0 speed 38400",
        "0 status 1 \"38400\"",
        "-- read, heard on the main frequency",
        "10..200 20 pumps",
        "200 purge in",
        "200 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "210..250 5 pumps",
        "250 status 3 \"1\"",
        "250 write \"rf rx_con on\"",
        "260..570 32 pumps",
        "570 status 9 \"RSSI: -45\"",
        "570 status 10 \"SNR: 7\"",
        "570 write \"rf rx_con off\"",
        "580..620 5 pumps",
        "620 status 5 \"NoRx/Error:0/0\"",
        "620 pump",
        "-- read, heard on the fallback frequency only",
        "630..820 20 pumps",
        "820 purge in",
        "820 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "830..870 5 pumps",
        "870 status 3 \"2\"",
        "870 write \"rf rx_con on\"",
        "880..1820 95 pumps",
        "1820 write \"rf rx_con off\"",
        "1830..1870 5 pumps",
        "1870 status 5 \"NoRx/Error:0/0\"",
        "1870 status 1 \"900000000\"",
        "1870 pump",
        "1870 write \"rf set_freq 900000000\"",
        "1880..2170 30 pumps",
        "2170 purge in",
        "2170 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "2180..2220 5 pumps",
        "2220 status 3 \"3\"",
        "2220 write \"rf rx_con on\"",
        "2230..2540 32 pumps",
        "2540 status 9 \"RSSI: -45\"",
        "2540 status 10 \"SNR: 7\"",
        "2540 write \"rf rx_con off\"",
        "2550..2590 5 pumps",
        "2590 status 5 \"NoRx/Error:0/0\"",
        "2590 status 1 \"928900000\"",
        "2590 pump",
        "2590 write \"rf set_freq 928900000\"",
        "2600..2690 11 pumps",
    };
    EXPECT_EQ(trace.lines(), expected);
}

// Twenty requests that no frequency answers, each tried on both: the tenth marks the values stale and
// empties the ID panel; the one that starts at 19 failures first initialises the modem (its frequency is
// already the fallback one, so no tuning), each command logged; the next valid reply marks the values
// recovered.
TEST_F(RadioTrace, TenthAndTwentiethTransactionWithoutReply) {
    heardOn = {};
    for (int n = 1; n <= 20; ++n) {
        trace.mark(QStringLiteral("request %1").arg(n));
        ASSERT_EQ(m.Request(40963, 1, 4), 0);
    }
    heardOn = {Main};
    trace.mark("request 21");
    ASSERT_EQ(m.Request(40963, 1, 4), 0);
    EXPECT_TRUE(m.ReplyOk(4));

    const LinkTrace::Lines tenth = {
        "23410..23600 20 pumps",
        "23600 purge in",
        "23600 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "23610..23650 5 pumps",
        "23650 status 3 \"19\"",
        "23650 write \"rf rx_con on\"",
        "23660..24600 95 pumps",
        "24600 write \"rf rx_con off\"",
        "24610..24650 5 pumps",
        "24650 status 5 \"NoRx/Error:9/0\"",
        "24650 status 1 \"928900000\"",
        "24650 pump",
        "24650 write \"rf set_freq 928900000\"",
        "24660..24950 30 pumps",
        "24950 purge in",
        "24950 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "24960..25000 5 pumps",
        "25000 status 3 \"20\"",
        "25000 write \"rf rx_con on\"",
        "25010..25950 95 pumps",
        "25950 write \"rf rx_con off\"",
        "25960..26000 5 pumps",
        "26000 status 5 \"NoRx/Error:9/0\"",
        "26000 stale",
        "26000 status 0 \"\"",
        "26000 pump",
    };
    EXPECT_EQ(trace.piece("request 10"), tenth);
    const LinkTrace::Lines twentieth = {
        "49400 write \"rf rx_con off\"",
        "49400 log rf rx_con off",
        "49410..49500 10 pumps",
        "49500 write \"rf set_sync 51\"",
        "49500 log rf set_sync 51",
        "49510..49600 10 pumps",
        "49600 write \"rf set_sf 9\"",
        "49600 log rf set_sf 9",
        "49610..49700 10 pumps",
        "49700 write \"rf set_bw 250\"",
        "49700 log rf set_bw 250",
        "49710..49800 10 pumps",
        "49800 write \"rf set_pwr 15\"",
        "49800 log rf set_pwr 15",
        "49810..50100 30 pumps",
        "50100 purge in",
        "50100 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "50110..50150 5 pumps",
        "50150 status 3 \"39\"",
        "50150 write \"rf rx_con on\"",
        "50160..51100 95 pumps",
        "51100 write \"rf rx_con off\"",
        "51110..51150 5 pumps",
        "51150 status 5 \"NoRx/Error:19/0\"",
        "51150 status 1 \"928900000\"",
        "51150 pump",
        "51150 write \"rf set_freq 928900000\"",
        "51160..51450 30 pumps",
        "51450 purge in",
        "51450 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "51460..51500 5 pumps",
        "51500 status 3 \"40\"",
        "51500 write \"rf rx_con on\"",
        "51510..52450 95 pumps",
        "52450 write \"rf rx_con off\"",
        "52460..52500 5 pumps",
        "52500 status 5 \"NoRx/Error:19/0\"",
        "52500 pump",
    };
    EXPECT_EQ(trace.piece("request 20"), twentieth);
    const LinkTrace::Lines after = {
        "52510..52700 20 pumps",
        "52700 purge in",
        "52700 write \"rf tx 0204A0020001375DE3A0FF1B58\"",
        "52710..52750 5 pumps",
        "52750 status 3 \"41\"",
        "52750 write \"rf rx_con on\"",
        "52760..53070 32 pumps",
        "53070 status 9 \"RSSI: -45\"",
        "53070 status 10 \"SNR: 7\"",
        "53070 write \"rf rx_con off\"",
        "53080..53120 5 pumps",
        "53120 status 5 \"NoRx/Error:20/0\"",
        "53120 recovered",
        "53120 pump",
    };
    EXPECT_EQ(trace.piece("request 21"), after);
}

} // namespace
