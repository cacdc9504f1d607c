/*
 * Tests the master's radio transport against a scripted serial port on a virtual clock. FakeModem
 * answers the text commands written to the port and reports the slave's reply as hex text only
 * while tuned to a frequency in AnswersOn. The tests check the request text, the timing of one
 * exchange, the repeat on the other frequency, tuning, the band check on a typed frequency, modem
 * initialisation, parsing of radio_rx reports and port failures. The last test runs the
 * simulator's radio modem on the same port and clock to check that a late reply never answers a
 * later read.
 */
#include "link/modbus.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/radio_modem.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <gtest/gtest.h>

#include <set>

using namespace hvn;
using hvn::test::fromHex;
using hvn::test::RecordingLinkHost;
using hvn::test::ScriptedSerial;

namespace {

// Frequencies in Hz. The master's frequency fields hold Hz, while SetRadioFrequency takes units of
// 100 kHz.
constexpr int Main = 928900000;
constexpr int Fallback = 900000000;
// Slave 2's answer to a one-register read of input registers (CRC from pymodbus).
const char *const Slave2Reply = "0204021234F047";

// The radio modem seen from its serial port: tunes on "rf set_freq", and after "rf rx_con on" reports the
// device's reply as hex text when the device answers on the frequency the modem is tuned to.
struct FakeModem {
    // Changes only on a confirmed "rf set_freq", so an "Err" leaves the modem on its old
    // frequency.
    int Frequency = 0;
    // After "rf rx_con on", the reply is reported only when Frequency is in this set; an empty set
    // keeps the device silent everywhere.
    std::set<int> AnswersOn;
    bool ConfirmTuning = true;
    QByteArray Reply = fromHex(Slave2Reply);
    QStringList Commands; // "rf tx" entries carry the frequency they went out on

    void attach(ScriptedSerial &port) {
        port.OnWrite = [this](ScriptedSerial &p, const QByteArray &w) { handle(p, w); };
    }

    // Answers are scheduled on the virtual clock relative to the write: tuning is answered after
    // 20 ms, "rf tx" after 10 ms, and the radio report after 300 ms. Any other command is only
    // recorded.
    void handle(ScriptedSerial &port, const QByteArray &w) {
        const qint64 now = appClock().nowMs();
        if (w.startsWith("rf set_freq ")) {
            Commands << QString::fromLatin1(w);
            if (ConfirmTuning)
                Frequency = w.mid(12).toInt();
            port.deliverAt(now + 20, ConfirmTuning ? QByteArray("Ok\r\n") : QByteArray("Err\r\n"));
        } else if (w.startsWith("rf tx ")) {
            // The text of the frame is not recorded, only the frequency it went out on, so cases
            // can compare where each attempt was sent.
            Commands << QStringLiteral("rf tx @%1").arg(Frequency);
            port.deliverAt(now + 10, "tx done\r\n");
        } else if (w == "rf rx_con on") {
            Commands << QString::fromLatin1(w);
            if (AnswersOn.count(Frequency))
                port.deliverAt(now + 300, "radio_rx " + Reply.toHex().toUpper() + " -45 7\r\n");
        } else {
            Commands << QString::fromLatin1(w);
        }
    }
};

class RadioTest : public ::testing::Test {
protected:
    // The master is opened at baud code 3 in radio mode with slave 2 on Main. Then tuneTo makes
    // the fake modem and the master agree that the modem is on Main.
    void SetUp() override {
        m.setHost(&host);
        ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyRadio0")), 0);
        m.SetBaudCode(3);
        m.TransportMode = TransportRadio;
        m.RadioFrequency = Main;
        m.RadioFallbackFrequency = Fallback;
        m.CurrentSlaveId = 2;
        modem.attach(*serial);
        tuneTo(Main);
    }

    // Both sides are set together, so the master sees no need to send "rf set_freq" before its
    // first request.
    void tuneTo(int hz) {
        modem.Frequency = hz;
        m.ModemFrequency = hz;
    }

    // Reads one input register, function 4, at 40963. The frame carries A002, which is 40962, so
    // the address goes out one lower.
    int readInput() { return m.Request(40963, 1, 4); }

    // Members are built in declaration order. The clock and dialogs are in scope before the Modbus
    // exists, and serial is built before m, which takes it.
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    std::shared_ptr<ScriptedSerial> serial = std::make_shared<ScriptedSerial>();
    Modbus m{serial};
    RecordingLinkHost host;
    FakeModem modem;
};

// The radio text is "rf tx " followed by 26 hex digits for the 13 bytes in TxFrame: 6 + 26 = 32
// characters. TxLength is preset to 8 to show the radio path does not change it.
TEST_F(RadioTest, RequestGoesOutAsTheWorkedExampleText) {
    m.RadioFrequency = Fallback;
    tuneTo(Fallback);
    m.TxLength = 8;
    modem.AnswersOn = {Fallback};
    EXPECT_EQ(readInput(), 0);
    const QByteArray expected("rf tx 0204A002000135A4E900FF0A06");
    EXPECT_EQ(m.Port.RadioText, QString::fromLatin1(expected));
    ASSERT_FALSE(serial->Writes.empty());
    EXPECT_EQ(serial->Writes[0].bytes, expected);
    EXPECT_EQ(expected.size(), 32);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(m.Port.TxFrame.data()), 13),
              fromHex("0204A002000135A4E900FF0A06"));
    EXPECT_EQ(m.TxLength, 8) << "a radio request leaves the frame length alone";
}

// Timeline: the request is written at 200 after a 200 ms wait, and "rf rx_con on" 50 ms later at
// 250. The report is delivered at 250 + 300 = 550, "rf rx_con off" goes out at 570 after 20 quiet
// ms, and the exchange ends 50 ms later at 620.
TEST_F(RadioTest, ExchangeWaitsAndReportsTheReply) {
    modem.AnswersOn = {Main};
    EXPECT_EQ(readInput(), 0);
    std::vector<std::pair<qint64, QByteArray>> writes;
    for (const auto &w : serial->Writes)
        writes.emplace_back(w.atMs, w.bytes.left(12));
    const std::vector<std::pair<qint64, QByteArray>> expected = {
        {200, "rf tx 0204A0"}, {250, "rf rx_con on"}, {570, "rf rx_con of"}};
    EXPECT_EQ(writes, expected) << "the window closes once the report has come and the modem is quiet";
    EXPECT_EQ(clock.nowMs(), 620);
    EXPECT_TRUE(m.ReplyOk(4));
    EXPECT_EQ(m.Word(0), 0x1234);
    EXPECT_EQ(m.TxCount, 1);
    // Status slots as the test sees them: 3 is the transmit count, 5 the no-reply and error
    // counts, 9 the RSSI and 10 the SNR from the report.
    EXPECT_EQ(host.Status.value(3), QStringLiteral("1"));
    EXPECT_EQ(host.Status.value(5), QStringLiteral("NoRx/Error:0/0"));
    EXPECT_EQ(host.Status.value(9), QStringLiteral("RSSI: -45"));
    EXPECT_EQ(host.Status.value(10), QStringLiteral("SNR: 7"));
    // The transmit log line carries the text length, 32, and the text. The receive log line
    // carries 7 bytes in spaced hex.
    EXPECT_TRUE(host.Log.contains(QStringLiteral("Tx:32:") + m.Port.RadioText))
        << host.Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(host.Log.contains(QStringLiteral("Rx:7: 02 04 02 12 34 F0 47")));
}

TEST_F(RadioTest, RequestWithoutValidReplyIsRepeatedOnTheOtherFrequency) {
    struct Case {
        const char *name;
        int modemAt;
        std::set<int> answersOn;
        QStringList commands;
        bool valid;
        int modemAfter;
        int txCount;
    };
    const QString txMain = QStringLiteral("rf tx @%1").arg(Main);
    const QString txFallback = QStringLiteral("rf tx @%1").arg(Fallback);
    const QString on = QStringLiteral("rf rx_con on");
    const QString off = QStringLiteral("rf rx_con off");
    const QString toMain = QStringLiteral("rf set_freq %1").arg(Main);
    const QString toFallback = QStringLiteral("rf set_freq %1").arg(Fallback);
    // A request with no valid reply is sent again after tuning to the other frequency. A valid
    // reply heard on the fallback tunes the modem back to main. When both frequencies are silent,
    // the modem stays on the frequency it last tried.
    const Case cases[] = {
        {"main answers", Main, {Main}, {txMain, on, off}, true, Main, 1},
        {"only the fallback answers, then back to main",
         Main,
         {Fallback},
         {txMain, on, off, toFallback, txFallback, on, off, toMain},
         true,
         Main,
         2},
        {"silent on both", Main, {}, {txMain, on, off, toFallback, txFallback, on, off}, false, Fallback, 2},
        {"from the fallback a valid reply moves to main",
         Fallback,
         {Main, Fallback},
         {txFallback, on, off, toMain},
         true,
         Main,
         1},
        {"from the fallback, silent there, main answers",
         Fallback,
         {Main},
         {txFallback, on, off, toMain, txMain, on, off},
         true,
         Main,
         2},
    };
    // Counters and the recorded commands are reset for each row, and tuneTo puts both sides on the
    // row's starting frequency, so rows do not depend on each other.
    for (const Case &c : cases) {
        m.TxCount = 0;
        m.FailureCount = 0;
        m.NoReplyCount = 0;
        modem.Commands.clear();
        modem.AnswersOn = c.answersOn;
        tuneTo(c.modemAt);
        EXPECT_EQ(readInput(), 0) << c.name;
        EXPECT_EQ(modem.Commands, c.commands) << c.name;
        EXPECT_EQ(m.ResponseValid, c.valid ? 1 : 0) << c.name;
        EXPECT_EQ(m.ModemFrequency, c.modemAfter) << c.name;
        EXPECT_EQ(m.TxCount, c.txCount) << c.name;
        // In "only the fallback answers", the silent first attempt adds nothing to NoReplyCount
        // because the repeat then succeeded.
        EXPECT_EQ(m.NoReplyCount, c.valid ? 0 : 1) << "the last exchange alone is judged: " << c.name;
        EXPECT_EQ(m.FailureCount, c.valid ? 0 : 1) << c.name;
    }
}

TEST_F(RadioTest, FramesThatFailTheirCheckOrComeFromAnotherSlaveCountAsNoReply) {
    // Both frames are heard on both frequencies, so the request is also repeated. Still,
    // ResponseLength ends at 0 and the transaction counts as exactly one no-reply, not as an
    // error.
    const QByteArray cases[] = {
        fromHex("0204021234F048"), // bad CRC
        fromHex("0304021234CD87"), // slave 3 answering a request to slave 2
    };
    for (const QByteArray &reply : cases) {
        m.NoReplyCount = 0;
        m.ErrorCount = 0;
        modem.Reply = reply;
        modem.AnswersOn = {Main, Fallback};
        tuneTo(Main);
        EXPECT_EQ(readInput(), 0);
        EXPECT_EQ(m.ResponseLength, 0) << reply.toHex().toStdString();
        EXPECT_EQ(m.NoReplyCount, 1);
        EXPECT_EQ(m.ErrorCount, 0);
    }
}

TEST_F(RadioTest, ReadReplyShorterThanAskedIsAnErrorNotAValue) {
    // Two registers asked, one delivered with a sound CRC: its CRC bytes must not pass for the second.
    modem.Reply = fromHex(Slave2Reply);
    modem.AnswersOn = {Main, Fallback};
    // The frame arrives intact but is too short for two registers, so ReplyOk rejects it. It is
    // counted in ErrorCount, not in NoReplyCount.
    EXPECT_EQ(m.Request(40963, 2, 4), 0);
    EXPECT_FALSE(m.ReplyOk(4));
    EXPECT_EQ(m.ErrorCount, 1);
    EXPECT_EQ(m.NoReplyCount, 0);
}

// Tuning writes "rf set_freq 900000000", 21 bytes, shows the frequency in status slot 1 and
// advances the clock 100 ms. Asking again for the current frequency sends nothing. An "Err" answer
// returns 1 and keeps the old ModemFrequency, so the next call writes the command again.
TEST_F(RadioTest, TuningSendsTwentyOneBytesAndTrustsOnlyAnOk) {
    m.ModemFrequency = 0;
    EXPECT_EQ(m.SetModemFrequency(Fallback), 0);
    ASSERT_EQ(serial->Writes.size(), 1u);
    EXPECT_EQ(serial->Writes[0].bytes, QByteArray("rf set_freq 900000000"));
    EXPECT_EQ(serial->Writes[0].bytes.size(), 21);
    EXPECT_EQ(host.Status.value(1), QStringLiteral("900000000"));
    EXPECT_EQ(m.ModemFrequency, Fallback);
    EXPECT_EQ(clock.nowMs(), 100);

    host.Status[1] = QStringLiteral("unchanged");
    EXPECT_EQ(m.SetModemFrequency(Fallback), 0);
    EXPECT_EQ(serial->Writes.size(), 1u) << "already there: nothing sent";
    EXPECT_EQ(host.Status.value(1), QStringLiteral("unchanged"));

    modem.ConfirmTuning = false;
    EXPECT_EQ(m.SetModemFrequency(Main), 1);
    EXPECT_EQ(m.ModemFrequency, Fallback);
    EXPECT_EQ(m.SetModemFrequency(Main), 1);
    EXPECT_EQ(serial->Writes.size(), 3u) << "an unconfirmed frequency is tried again";
}

TEST_F(RadioTest, TypedFrequencyOutsideTheBandFallsBackToNineHundred) {
    struct Case {
        int hundredKHz;
        int hz;
        bool message;
    };
    // Input is in 100 kHz, so 9289 becomes 928900000 Hz. The rows bound the accepted band at 8620
    // and 9320 inclusive. Anything outside, including 8000 and negative values, is stored as
    // 900000000 with the message shown once.
    const Case cases[] = {
        {9289, 928900000, false}, {8000, 900000000, true}, {9320, 932000000, false}, {8620, 862000000, false},
        {8619, 900000000, true},  {9321, 900000000, true}, {-5, 900000000, true},
    };
    for (const Case &c : cases) {
        ScriptedDialogs dialogsSeen;
        ScopedDialogs scoped(dialogsSeen);
        // The value is preset to 1 so each row has to overwrite it.
        m.RadioFrequency = 1;
        EXPECT_EQ(m.SetRadioFrequency(c.hundredKHz), 0);
        EXPECT_EQ(m.RadioFrequency, c.hz) << c.hundredKHz;
        EXPECT_EQ(dialogsSeen.Messages,
                  c.message ? QStringList{QStringLiteral("illegal freq, default setting")} : QStringList{});
    }
    EXPECT_TRUE(serial->Writes.empty()) << "storing the frequency does not tune";
}

// With ModemFrequency at 0, initialisation first tunes to the fallback and then sends five
// settings. Only those five are logged, even with FrameLogShown off. Six commands at 100 ms each
// give the 600 ms on the clock.
TEST_F(RadioTest, InitialisationTunesToTheFallbackAndLogsEveryCommand) {
    m.ModemFrequency = 0;
    host.FrameLogShown = false;
    EXPECT_EQ(m.InitRadioModem(), 0);
    EXPECT_EQ(modem.Commands,
              (QStringList{QStringLiteral("rf set_freq 900000000"), QStringLiteral("rf rx_con off"),
                           QStringLiteral("rf set_sync 51"), QStringLiteral("rf set_sf 9"),
                           QStringLiteral("rf set_bw 250"), QStringLiteral("rf set_pwr 15")}));
    EXPECT_EQ(host.Log, (QStringList{QStringLiteral("rf rx_con off"), QStringLiteral("rf set_sync 51"),
                                     QStringLiteral("rf set_sf 9"), QStringLiteral("rf set_bw 250"),
                                     QStringLiteral("rf set_pwr 15")}));
    EXPECT_EQ(m.ModemFrequency, Fallback);
    EXPECT_EQ(clock.nowMs(), 600);
}

TEST_F(RadioTest, ModemIsInitialisedBeforeTheTransactionThatStartsAtNineteen) {
    // Initialisation runs when failures % 20 == 19, so for 19 and 39 but not 18. It leaves the
    // modem on the fallback, and the valid reply heard there then tunes back to main.
    for (int failures : {18, 19, 39}) {
        modem.Commands.clear();
        m.FailureCount = failures;
        modem.AnswersOn = {Main, Fallback};
        tuneTo(Main);
        readInput();
        const bool init = failures % 20 == 19;
        EXPECT_EQ(modem.Commands.value(0),
                  init ? QStringLiteral("rf set_freq 900000000") : QStringLiteral("rf tx @%1").arg(Main))
            << failures;
        EXPECT_EQ(modem.Commands.contains(QStringLiteral("rf set_pwr 15")), init) << failures;
        EXPECT_EQ(m.ModemFrequency, Main) << "the valid reply on the fallback moves back to main";
    }
}

// The report is "radio_rx" followed by the frame in hex, then RSSI and SNR. The frame is accepted
// only as an even number of hex digits that passes its CRC and is neither three bytes nor too
// long. RSSI and SNR are shown even when the frame is rejected, and each shows 0 when it is not a
// number.
TEST_F(RadioTest, ReplyTextIsDecodedOnlyWhenItIsSoundHex) {
    const QByteArray good = Slave2Reply;
    const QByteArray tooLong = QByteArray("02") + QByteArray(600, 'A');
    struct Case {
        const char *name;
        QByteArray text;
        int length;
        QString rssi;
        QString snr;
    };
    const Case cases[] = {
        {"frame, RSSI and SNR", "radio_rx " + good + " -45 7\r\n", 7, "RSSI: -45", "SNR: 7"},
        {"report after other text", "tx done\r\nradio_rx " + good + " -60 -3", 7, "RSSI: -60", "SNR: -3"},
        {"lower-case digits", "radio_rx " + good.toLower() + " -45 7", 7, "RSSI: -45", "SNR: 7"},
        {"frame without the last two tokens", "radio_rx " + good, 7, {}, {}},
        {"frame and RSSI only", "radio_rx " + good + " -70", 7, "RSSI: -70", {}},
        {"radio_rx is the last token", "radio_rx", 0, {}, {}},
        {"no report", "rf rx_con on ok", 0, {}, {}},
        {"bad CRC", "radio_rx 0204021234F048 -45 7", 0, "RSSI: -45", "SNR: 7"},
        {"not hex", "radio_rx 0204021234FG47 -45 7", 0, "RSSI: -45", "SNR: 7"},
        {"odd digit count", "radio_rx 0204021234F04 -45 7", 0, "RSSI: -45", "SNR: 7"},
        {"three bytes", "radio_rx 020402 -45 7", 0, "RSSI: -45", "SNR: 7"},
        {"too long", "radio_rx " + tooLong + " -45 7", 0, "RSSI: -45", "SNR: 7"},
        {"signal values not numbers", "radio_rx " + good + " strong noisy", 7, "RSSI: 0", "SNR: 0"},
    };
    for (const Case &c : cases) {
        // A new master for each row keeps earlier results out. The zero-filled buffer leaves the
        // copied text followed by zeros.
        Modbus fresh(std::make_shared<ScriptedSerial>());
        RecordingLinkHost seen;
        fresh.setHost(&seen);
        fresh.Port.RxBuffer.fill(0);
        std::copy(c.text.begin(), c.text.end(), fresh.Port.RxBuffer.begin());
        fresh.Port.RxCount = static_cast<int>(c.text.size());
        fresh.ParseRadioReply();
        EXPECT_EQ(fresh.ResponseLength, c.length) << c.name;
        EXPECT_EQ(fresh.ResponseValid, c.length > 0 ? 1 : 0) << c.name;
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(fresh.ResponseBuffer.data()), fresh.ResponseLength),
            c.length > 0 ? fromHex(Slave2Reply) : QByteArray())
            << c.name;
        EXPECT_EQ(seen.Status.value(9), c.rssi) << c.name;
        EXPECT_EQ(seen.Status.value(10), c.snr) << c.name;
    }
}

// The buffer is filled to RxBufferSize with 'A' and has no zero after the text, so parsing must
// stop at RxCount and find no report.
TEST_F(RadioTest, FullReceiveBufferWithoutZeroIsReadSafely) {
    m.Port.RxBuffer.fill('A');
    m.Port.RxCount = Tcomm::RxBufferSize;
    m.ParseRadioReply();
    EXPECT_EQ(m.ResponseLength, 0);
}

// Whichever port operation fails, Request returns 1 and none of the three counters moves, so a
// port failure is not judged as a missing or bad reply.
TEST_F(RadioTest, PortFailureDuringTheExchangeIsTransportFailure) {
    const std::function<void(ScriptedSerial &)> failures[] = {
        [](ScriptedSerial &s) { s.FailWrite = true; },
        [](ScriptedSerial &s) { s.FailQuery = true; },
        [](ScriptedSerial &s) { s.FailRead = true; }, // the modem's answer to the request text
        [](ScriptedSerial &s) { s.HangUp = true; },
    };
    modem.AnswersOn = {Main};
    for (const auto &fail : failures) {
        auto backend = std::make_shared<ScriptedSerial>();
        // A new backend and master for each failure keeps the failure flags and counters from
        // carrying into the next case.
        Modbus link(backend);
        ASSERT_EQ(link.OpenSerial(QStringLiteral("/dev/ttyRadio1")), 0);
        link.TransportMode = TransportRadio;
        link.CurrentSlaveId = 2;
        modem.attach(*backend);
        fail(*backend);
        EXPECT_EQ(link.Request(40963, 1, 4), 1);
        EXPECT_EQ(link.NoReplyCount + link.FailureCount + link.ErrorCount, 0);
    }
}

// The simulator's radio modem on the scripted port, on the virtual clock: what it says arrives when due.
class SimRadioLink {
public:
    SimRadioLink(sim::SimChain &chain, VirtualClock &clock) : Modem(chain), Clock(clock) {
        // Each write is fed to the simulated modem at the current virtual time and then pumped, so
        // anything due at once is delivered immediately.
        Serial->OnWrite = [this](ScriptedSerial &, const QByteArray &w) {
            Modem.feed(w.constData(), static_cast<std::size_t>(w.size()), Clock.nowMs());
            pump();
        };
    }

    std::shared_ptr<ScriptedSerial> Serial = std::make_shared<ScriptedSerial>();

private:
    // Drops what has expired, delivers any text due now, and then asks the clock to pump again at
    // the modem's next wake time.
    void pump() {
        const qint64 now = Clock.nowMs();
        Modem.expire(now);
        const std::string text = Modem.takeDue(now);
        if (!text.empty())
            Serial->deliverAt(now, QByteArray::fromStdString(text));
        const qint64 next = Modem.nextWakeMs();
        // Wakes holds times already scheduled, so repeated pumps register at most one callback per
        // time.
        if (next > now && Wakes.insert(next).second)
            Clock.at(next, [this] { pump(); });
    }

    sim::RadioModem Modem;
    VirtualClock &Clock;
    std::set<qint64> Wakes;
};

TEST(LateReplyOverTheRadio, IsNeverTakenForTheNextReadsReply) {
    // Slave 1's input registers 1080 to 1087 each hold their own address, and a LateReply fault on
    // register 1080 is given the delay lateMs. Each round reads 1080 to 1083 and then 1084 to
    // 1087. Every accepted reply must carry the values of its own read; for example, the read of
    // 1084 must give 1084 to 1087, never the late 1080 values.
    for (int lateMs : {150, 230, 300, 450}) {
        VirtualClock clock;
        ScopedClock useClock(clock);
        sim::SimChain chain;
        sim::SimDevice device(1, 3);
        for (std::uint16_t i = 0; i < 8; ++i)
            device.Input[static_cast<std::uint16_t>(1080 + i)] = static_cast<std::uint16_t>(1080 + i);
        chain.addDevice(device);
        sim::Fault late;
        late.Kind = sim::FaultKind::LateReply;
        late.SlaveId = 1;
        late.Value = lateMs;
        late.Register = 1080;
        chain.addFault(late);
        SimRadioLink link(chain, clock);
        Modbus m(link.Serial);
        ASSERT_EQ(m.OpenSerial(QStringLiteral("/dev/ttyRadio2")), 0);
        m.SetBaudCode(3);
        m.TransportMode = TransportRadio;
        m.CurrentSlaveId = 1;

        int usable = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::uint16_t first : {1080, 1084}) {
                ASSERT_EQ(m.Request(first, 4, 4), 0);
                if (!m.ReplyOk(4))
                    continue;
                ++usable;
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(m.Word(i), first + i) << lateMs << " ms late, read of " << first;
            }
        }
        // The modem reports even the latest of these inside its receive window.
        EXPECT_EQ(usable, 6) << lateMs << " ms late";
    }
}

} // namespace
