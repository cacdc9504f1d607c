// The device list's bootloader exchanges without a window, against the simulated chain on virtual time:
// what each reply stores, which replies are refused, the tries each query gets, and that a device
// without a usable reply is left unknown while the listing goes on.
#include "tests/upgrade/procedure_fixture.h"
#include "upgrade/device_query.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <functional>

using namespace hvn;
using namespace hvn::test;

namespace {

// Fills the tool's tables as the ID scan would and renders sent frames as short strings, so each
// test states its expectations as lists.
class DeviceQueryTest : public ProcedureFixture {
protected:
    void SetUp() override {
        ProcedureFixture::SetUp();
        // The application reads are Modbus requests on the serial line.
        Master.TransportMode = TransportSerial;
    }
    // Answers at 38400 baud, application and bootloader alike, with an identity of its own.
    static sim::SimDevice named(int id) {
        sim::SimDevice d = device(id);
        d.Serial = QStringLiteral("SN%1").arg(id, 14, 10, QLatin1Char('0')).toStdString();
        d.Boot->Model = "HV-5000-LONGNAME";
        d.Boot->BaudCode = 3;
        return d;
    }
    // Only a device starting in its application gets holding register 802 set to 0; one starting
    // in its bootloader is added without it.
    void add(sim::SimDevice d) {
        const int id = d.Id;
        const bool inBoot = d.Boot && d.Boot->StartInBoot;
        Chain.addDevice(std::move(d));
        if (!inBoot)
            Chain.setHolding(id, 802, 0);
    }
    // As the device list copies the ID scan: listed at 38400 baud, bootloader version 2 until read.
    void list(std::initializer_list<int> ids) {
        for (const int id : ids) {
            const auto i = static_cast<std::size_t>(id);
            Tool.DeviceIds[i] = static_cast<std::uint8_t>(id);
            Tool.BaudCodes[i] = 3;
            Tool.BootVersions[i] = 2;
            Tool.AppRunning[i] = 1;
        }
        Boot = sim::addBootloaders(Chain);
        // The bootloader simulator reads the application's virtual clock, so its timings follow
        // the fixture's time.
        Boot->setClock([] { return appClock().nowMs(); });
    }
    // Each frame sent: "id:command" (hexadecimal) for the bootloader's, "id:fn<function>" for Modbus.
    QStringList frames() const {
        QStringList out;
        for (const SentFrame &f : sent()) {
            const auto byte = [&](int i) { return static_cast<std::uint8_t>(f.Bytes.at(i)); };
            if (byte(2) == 0xFF && byte(3) == 0xFF)
                out << QStringLiteral("%1:%2").arg(byte(0)).arg(byte(5), 2, 16, QLatin1Char('0'));
            else
                out << QStringLiteral("%1:fn%2").arg(byte(0)).arg(byte(1));
        }
        return out;
    }
    QString serial(int id) const { return QString::fromLatin1(Tool.SerialNumbers[at(id)].data()); }
    QString model(int id) const { return QString::fromLatin1(Tool.ModelNames[at(id)].data()); }
    // The table index is the device ID itself.
    static std::size_t at(int id) { return static_cast<std::size_t>(id); }
};

struct Version {
    int Major;
    int Minor;
};
// Compares a stored VersionPair with a brace-written expectation, so Stored can list versions as
// {2, 10}.
bool operator==(const VersionPair &a, const Version &b) {
    return a.Major == b.Major && a.Minor == b.Minor;
}

constexpr int Unknown = upgradeTool::UnknownVersion;

// What an unread version is expected to hold: major Unknown, minor 0.
constexpr Version None{Unknown, 0};

// What a listing leaves in the tables for one device.
struct Stored {
    bool ProductIdKnown;
    int ProductId;
    const char *Serial;
    const char *Model;
    Version Hw;
    Version Sw;
};
const Stored Everything{true, 0x12345, "SN00000000000001", "HV-5000-LO", {2, 10}, {3, 7}};
// A device refusing all five information commands leaves placeholders: product ID 0 marked known,
// 'x' in every serial and model character, hardware 120.120 and software 0.0.
const Stored NotSupported{true, 0, "xxxxxxxxxxxxxxxx", "xxxxxxxxxx", {120, 120}, {0, 0}};
// A listing that stops partway keeps what it read before the failing command and clears the rest,
// here the model and both versions.
const Stored UpToSerial{true, 0x12345, "SN00000000000001", "", None, None};
const Stored UpToModel{true, 0x12345, "SN00000000000001", "HV-5000-LO", None, None};
// Nothing read: even the product ID is marked unknown, and the old serial and model are cleared.
const Stored Nothing{false, 0, "", "", None, None};

using Arrange = void (*)(sim::SimDevice &, sim::SimChain &);

void answersAll(sim::SimDevice &, sim::SimChain &) {}
void supportsNone(sim::SimDevice &d, sim::SimChain &) {
    // All five information commands, 0x00 to 0x04, refused by the bootloader.
    d.Boot->Unsupported = {0x00, 0x01, 0x02, 0x03, 0x04};
}
void modelSilentFiveTimes(sim::SimDevice &d, sim::SimChain &) {
    // Five silent model-name requests use up all of that command's tries; four leave the fifth to
    // be answered.
    d.Boot->Faults.Silent[0x02] = 5;
}
void modelSilentFourTimes(sim::SimDevice &d, sim::SimChain &) {
    d.Boot->Faults.Silent[0x02] = 4;
}
// A trailing-bytes fault on slave 1 with a count of five, enough to spoil every product ID try, as
// the Nothing case expects.
void bytesAfterFiveReplies(sim::SimDevice &, sim::SimChain &chain) {
    sim::Fault f;
    f.Kind = sim::FaultKind::TrailingBytes;
    f.SlaveId = 1;
    f.Count = 5;
    f.Value = 2;
    chain.addFault(f);
}

struct InfoCase {
    const char *Name;
    Arrange Device;
    // Device 1 answers the hardware version request with another processor number.
    bool OtherProcessor;
    QStringList Frames; // to device 1
    Stored Expected;
    int Result;
};

void PrintTo(const InfoCase &c, std::ostream *os) {
    *os << c.Name;
}

// n copies of one frame, for a command repeated on each try.
QStringList times(const QString &frame, int n) {
    QStringList out;
    for (int k = 0; k < n; ++k)
        out << frame;
    return out;
}

const QStringList AllFrames{"1:00", "1:01", "1:02", "1:03", "1:04"};

class DeviceInfoQuery : public DeviceQueryTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(DeviceInfoQuery, EachReplyStoresItsAnswerAndTheFirstOneMissingLeavesTheRestUnknown) {
    const InfoCase &c = GetParam();
    sim::SimDevice first = named(1);
    c.Device(first, Chain);
    add(std::move(first));
    add(named(2));
    list({1, 2});
    // What an earlier listing read, maybe from another device under the same ID.
    Tool.ProductIds[1] = 99;
    Tool.ProductIdKnown[1] = 1;
    std::copy_n("OLDSERIAL", 9, Tool.SerialNumbers[1].begin());
    std::copy_n("OLDMODEL", 8, Tool.ModelNames[1].begin());
    Tool.HwVersions[1][1] = {9, 9};
    Tool.SwVersions[1][1] = {9, 9};
    if (c.OtherProcessor) {
        // Keeps the simulator's handler and swaps only device 1's command 3, the hardware version
        // request, for a fixed reply delivered 5 ms later.
        auto simAnswers = Link.Serial->OnWrite;
        Link.Serial->OnWrite = [simAnswers](ScriptedSerial &port, const QByteArray &written) {
            if (static_cast<std::uint8_t>(written.at(0)) == 1 &&
                static_cast<std::uint8_t>(written.at(5)) == 3)
                port.deliverAt(appClock().nowMs() + 5, withCrc(fromHex("FFFF01000403020A02")));
            else
                simAnswers(port, written);
        };
    }

    EXPECT_EQ(ReadDeviceInfo(Tool, Log), c.Result);

    const QStringList sentFrames = frames();
    EXPECT_EQ(sentFrames.filter(QRegularExpression("^1:")), c.Frames);
    const Stored &e = c.Expected;
    EXPECT_EQ(Tool.ProductIdKnown[1], e.ProductIdKnown ? 1 : 0);
    EXPECT_EQ(Tool.ProductIds[1], e.ProductId);
    EXPECT_EQ(serial(1), e.Serial);
    EXPECT_EQ(model(1), e.Model);
    EXPECT_TRUE(Tool.HwVersions[1][1] == e.Hw);
    EXPECT_TRUE(Tool.SwVersions[1][1] == e.Sw);
    // The device after it is listed in full whatever happened to this one.
    EXPECT_EQ(sentFrames.filter(QRegularExpression("^2:")),
              (QStringList{"2:00", "2:01", "2:02", "2:03", "2:04"}));
    EXPECT_EQ(serial(2), "SN00000000000002");
    EXPECT_TRUE(Tool.SwVersions[2][1] == (Version{3, 7}));
}

// Boot mode (command 0x16) is asked of every listed device first, up to two tries each, and only a
// well-formed reply is used: device 4's trailing bytes still let its version 4 through, while
// device 5's bad CRC on both tries, device 2's silence and device 6's absence leave the scan's 2.
// Devices 3 and 6 end with no application running.
TEST_F(DeviceQueryTest, BootModesComeFromWellFormedRepliesThenEachApplicationIsAsked) {
    const auto fault = [this](sim::FaultKind kind, int id) {
        sim::Fault f;
        f.Kind = kind;
        f.SlaveId = id;
        // A count of two spoils both tries of the query.
        f.Count = 2;
        f.Value = 2;
        Chain.addFault(f);
    };
    sim::SimDevice answers = named(1);
    answers.Boot->Version = 3;
    add(std::move(answers));
    sim::SimDevice silent = named(2);
    silent.Boot->Faults.Silent[0x16] = 2;
    add(std::move(silent));
    sim::SimDevice inBoot = named(3);
    inBoot.Boot->Version = 3;
    inBoot.Boot->StartInBoot = true;
    add(std::move(inBoot));
    sim::SimDevice trailing = named(4);
    trailing.Boot->Version = 4;
    add(std::move(trailing));
    fault(sim::FaultKind::TrailingBytes, 4); // both tries: the reply still starts the buffer
    sim::SimDevice garbled = named(5);
    garbled.Boot->Version = 5;
    add(std::move(garbled));
    fault(sim::FaultKind::BadCrc, 5);
    list({1, 2, 3, 4, 5, 6}); // 6 has gone silent since the scan

    EXPECT_EQ(QueryBootModes(Tool, Log), 0);

    const QStringList sentFrames = frames();
    EXPECT_EQ(sentFrames.filter(QRegularExpression(":16$")),
              (QStringList{"1:16", "2:16", "2:16", "3:16", "4:16", "4:16", "5:16", "5:16", "6:16", "6:16"}));
    const auto firstRead =
        std::find_if(sentFrames.begin(), sentFrames.end(), [](const QString &f) { return f.contains("fn"); });
    // Once the first Modbus read appears, every later frame is a function-3 read, so no boot-mode
    // query comes after one.
    EXPECT_TRUE(std::all_of(firstRead, sentFrames.end(), [](const QString &f) { return f.endsWith("fn3"); }))
        << "every boot-mode query before the first application read: " << sentFrames.join(' ').toStdString();
    const int boot[] = {3, 2, 3, 4, 2, 2};
    const int running[] = {1, 1, 0, 1, 1, 0};
    for (int id = 1; id <= 6; ++id) {
        EXPECT_EQ(Tool.BootVersions[at(id)], boot[id - 1]) << id;
        EXPECT_EQ(Tool.AppRunning[at(id)], running[id - 1]) << id;
    }
}

// The fifth-try case sends five 1:02 frames and then carries on; EchoesAnotherProcessor stops
// after 0x03 and returns 1 with the model kept; BytesAfterEachProductIdReply sends only five 0x00
// frames.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceInfoQuery,
    ::testing::Values(
        InfoCase{"AnswersEverything", answersAll, false, AllFrames, Everything, 0},
        InfoCase{"SupportsNoInformationCommand", supportsNone, false, AllFrames, NotSupported, 0},
        InfoCase{"SilentToTheModelName", modelSilentFiveTimes, false,
                 QStringList{"1:00", "1:01"} + times("1:02", 5), UpToSerial, 1},
        InfoCase{"AnswersTheModelNameAtTheFifthTry", modelSilentFourTimes, false,
                 QStringList{"1:00", "1:01"} + times("1:02", 5) + QStringList{"1:03", "1:04"}, Everything, 0},
        InfoCase{"EchoesAnotherProcessor", answersAll, true, {"1:00", "1:01", "1:02", "1:03"}, UpToModel, 1},
        InfoCase{"BytesAfterEachProductIdReply", bytesAfterFiveReplies, false, times("1:00", 5), Nothing, 1}),
    [](const ::testing::TestParamInfo<InfoCase> &info) { return std::string(info.param.Name); });

} // namespace
