// The program as a technician runs it over Wi-Fi: the bundled chain behind the simulated module on
// 127.0.0.1 (a free port), Standard mode, connect. Every pass starts with the keep-alive write to the
// module; a healthy chain gives no exception reply, so the exception panel stays empty.
#include "link/device_words.h"
#include "tests/support/bundled_program.h"

#include <QRadioButton>
#include <algorithm>

namespace {

using BundledProgram = hvn::test::BundledProgram;

// The keep-alive request the program sends at the start of a TCP pass, as the module receives it.
std::vector<std::uint8_t> keepAliveFrame() {
    constexpr int Address = 60515 - 1;
    return {hvn::sim::SimChain::ModuleSlaveId, 6, Address >> 8, Address & 0xFF, hvn::KeepAliveWord >> 8,
            hvn::KeepAliveWord & 0xFF};
}

// Frames in the log on the TCP channel in that direction that begin with these bytes.
int framesBeginningWith(const hvn::sim::SimChain &chain, hvn::sim::Direction dir,
                        const std::vector<std::uint8_t> &head) {
    const auto entries = chain.log().entries();
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const hvn::sim::LogEntry &e) {
        return e.Chan == hvn::sim::Channel::Tcp && e.Dir == dir && e.Bytes.size() >= head.size() &&
               std::equal(head.begin(), head.end(), e.Bytes.begin());
    }));
}

} // namespace

TEST_F(BundledProgram, WifiPassesOfAHealthyChainShowNoException) {
    start(QStringLiteral("Standard"));
    // The bundled chain again, behind the Wi-Fi module alone.
    hvn::sim::ServerOptions options;
    options.Tcp = true;
    std::string error;
    ASSERT_TRUE(Server.start(options, error)) << error;
    // Requests over TCP go 250 ms apart, so a whole Standard pass takes ten seconds: the version item stays
    // (six requests with the keep-alive), the others read nothing.
    for (int slot = 0; slot < hvn::PollSlotCount; ++slot)
        if (static_cast<hvn::PollSlot>(slot) != hvn::PollSlot::Version)
            Form->RegisterPollItem(
                static_cast<hvn::PollSlot>(slot),
                [](hvn::Modbus &, std::uint8_t stop, std::int32_t) { return stop == 1 ? 1 : 0; });
    Form->Radio_ComWifi->setChecked(true);
    Form->Bus.TcpHost = QStringLiteral("127.0.0.1");
    Form->Bus.TcpPort = QString::number(Server.tcpPort());

    constexpr int Passes = 10;
    int passes = 0;
    QStringList shown; // what the exception panel showed at the end of a pass, when it showed anything
    run([&](int pass) {
        passes = pass;
        const QString exceptions = Form->statusText(hvn::Modbus::StatusExceptions);
        if (!exceptions.isEmpty())
            shown << QStringLiteral("pass %1: %2").arg(pass).arg(exceptions);
        return pass >= Passes;
    });
    EXPECT_FALSE(TimedOut);
    ASSERT_EQ(passes, Passes);
    EXPECT_EQ(Form->Bus.ExceptionCount, 0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join("\n").toStdString();
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    // Each pass's keep-alive went out and came back as its echo.
    const std::vector<std::uint8_t> keepAlive = keepAliveFrame();
    EXPECT_EQ(framesBeginningWith(Chain, hvn::sim::Direction::Rx, keepAlive), Passes);
    EXPECT_EQ(framesBeginningWith(Chain, hvn::sim::Direction::Tx, keepAlive), Passes);
}
