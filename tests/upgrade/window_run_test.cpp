// Runs started in the window on virtual time against the in-process chain: the page on the TCP transport
// with a device that falls silent at a step or a window closed during the run, and on the serial line with a
// BIN image whose product ID the device does not have. Their time-outs and retries take no wall-clock time,
// so a busy machine cannot move them. The normal runs against the helvarion-sim program are in the *_sim_test
// files.
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/bootloader.h"
#include "sim/sim_chain.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/sim_socket_link.h"
#include "tests/upgrade/bin_boot_device.h"
#include "tests/upgrade/image_files.h"
#include "tests/upgrade/posted_close.h"
#include "upgrade/upgrade_page.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

constexpr std::uint32_t Start = 0x08000000;
constexpr std::uint32_t ImageProductId = 0x00012345;

class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm_Main>(dir.path());
        page = form->findChild<UpgradePage *>();
        ASSERT_NE(page, nullptr);
        form->ConnectionOpen = true; // connected
        page->Form_Message->Modal = false;
    }

    void addDevice(sim::SimDevice d) {
        chain.addDevice(std::move(d));
        boot = sim::addBootloaders(chain);
        boot->setClock([] { return appClock().nowMs(); });
    }

    // The page opened and the file chosen in the open dialog (and so, on the serial line, the listing).
    void load(const QString &path) {
        page->Image_FirmwareClick();
        dlg.Paths.push_back(path);
        page->Btn_LoadHEXClick();
    }

    // An image of ten blocks loaded on the page with the Wi-Fi module as the transport.
    void loadOverWifi() {
        test::MetaFields meta;
        meta.StartAddress = Start;
        meta.StopAddress = Start + 1280;
        meta.BlockSize = 128;
        test::HexWriter w(test::Extended::Linear04, false);
        w.data(Start, test::Pattern(1280, 3), 16);
        w.data(meta.StopAddress, test::MetaBlockBytes(meta, false), 16);
        ASSERT_TRUE(test::WriteFile(dir.filePath("image.hex"), w.finish()));
        form->Bus.Client.setBackend(socket);
        form->Bus.TransportMode = TransportTcp;
        form->Bus.TcpHost = QStringLiteral("127.0.0.1");
        form->Bus.TcpPort = QStringLiteral("5001"); // the in-process module takes it; nothing listens there
        load(dir.filePath("image.hex"));
        ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());
    }

    // Device 1's bootloader, with an image's product to take it to version 4.0.
    static sim::BootSettings bootToUpgrade() {
        sim::BootSettings b;
        b.Version = 3;
        b.Hw[1] = {2, 10};
        b.Sw[1] = {3, 7};
        b.SwAfter[1] = {4, 0};
        return b;
    }

    // No frame after the close took device 1 further (into its bootloader, on to the bank select's erase or
    // a block), its flash is untouched, and the run failed without another run, the window closing after it.
    void expectNothingFurtherAfterTheClose(std::size_t framesAtClose, bool entered) {
        const std::vector<sim::LogEntry> frames = chain.log().entries();
        for (std::size_t i = framesAtClose; i < frames.size(); ++i) {
            const sim::LogEntry &e = frames[i];
            if (e.Dir != sim::Direction::Rx || e.Bytes.size() < 6)
                continue;
            for (const std::uint8_t further : {0x05, 0x06, 0x11, 0x12, 0x20})
                EXPECT_NE(e.Bytes[5], further) << logText();
        }
        EXPECT_EQ(boot->inBootloader(1), entered);
        EXPECT_TRUE(boot->flash(1).empty());
        EXPECT_EQ(resultText(), "Failed / ") << logText();
        EXPECT_EQ(count("Upgrade Finish"), 0);
        EXPECT_EQ(count("1. Check PID"), 1) << "no run after the close";
        QApplication::processEvents();
        EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
    }

    QString resultText() const {
        return page->Form_Message->Label1->text() + " / " + page->Form_Message->Label2->text();
    }
    int count(const QString &text) const {
        int n = 0;
        for (const UpgradeLogLine &l : page->Log.lines())
            n += l.Text == text ? 1 : 0;
        return n;
    }
    // The line that holds the text is red.
    bool isRed(const QString &text) const {
        for (const UpgradeLogLine &l : page->Log.lines())
            if (l.Text.contains(text))
                return l.Red;
        return false;
    }
    bool hasLineStarting(const QString &head) const {
        for (const UpgradeLogLine &l : page->Log.lines())
            if (l.Text.startsWith(head))
                return true;
        return false;
    }
    std::string logText() const {
        QString text;
        for (const UpgradeLogLine &l : page->Log.lines())
            text += l.Text + '\n';
        return text.toStdString();
    }
    QStringList savedLogs() const { return QDir(dir.filePath("UpgradeLog")).entryList({"Log*.txt"}); }

    QTemporaryDir dir;
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs{dlg};
    sim::SimChain chain;
    test::SimSerialLink serial{chain};
    std::shared_ptr<test::SimSocketLink> socket = std::make_shared<test::SimSocketLink>(chain);
    std::shared_ptr<sim::Bootloaders> boot;
    std::unique_ptr<TForm_Main> form;
    UpgradePage *page = nullptr;
};

struct SilentStep {
    const char *Name;
    std::uint8_t Command;
    const char *StepError; // the run's last step line, when it has one
    const char *RedLine;   // the device's red line, when the step has one
};

void PrintTo(const SilentStep &s, std::ostream *os) {
    *os << s.Name;
}

class WifiRunSilentDevice : public WindowRunTest, public ::testing::WithParamInterface<SilentStep> {};

// Device 1 behind the module falls silent at one step for good: each of the three runs fails there and
// the run ends failed, its log saved.
TEST_P(WifiRunSilentDevice, FailsEveryRun) {
    const SilentStep &c = GetParam();
    sim::SimDevice d(1, 3, ImageProductId);
    sim::BootSettings b = bootToUpgrade();
    b.ProgressStep = 100; // at 100 from the first poll until the restart
    b.ProgressMs = 5000;
    b.Faults.Silent[c.Command] = 1000;
    d.Boot = b;
    addDevice(std::move(d));
    ASSERT_NO_FATAL_FAILURE(loadOverWifi());
    page->Btn_UpgradeStartClick();

    EXPECT_EQ(resultText(), "Failed / ") << logText();
    EXPECT_EQ(count("Retry..."), 3);
    if (c.StepError[0]) {
        EXPECT_EQ(count(QLatin1String(c.StepError)), 3);
    }
    if (c.RedLine[0]) {
        EXPECT_TRUE(isRed(QLatin1String(c.RedLine))) << logText();
    }
    EXPECT_EQ(count("Upgrade Finish"), 0);
    EXPECT_TRUE(hasLineStarting("Total Time: "));
    EXPECT_EQ(savedLogs().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WifiRunSilentDevice,
    ::testing::Values(SilentStep{"Program20", 0x20, "5. Programming Data - Error", ""},
                      SilentStep{"ReadProgress", 0x90, "", ""},
                      SilentStep{"Done", 0x14, "7. Done - Error", "   ID1: Done - ERROR"}),
    [](const ::testing::TestParamInfo<SilentStep> &info) { return std::string(info.param.Name); });

// A close during device 1's Enter bootloader or its Select Processor over Wi-Fi: no frame after it takes the
// device further (into its bootloader, on to the bank select's erase or a block), and the run fails without
// another run or the wait before one, the window closing once it ended.
struct WifiStop {
    const char *Name;
    const char *Line; // the close comes with the first window events after this line
    bool Entered;     // device 1 was in its bootloader by then
};

void PrintTo(const WifiStop &s, std::ostream *os) {
    *os << s.Name;
}

class WifiRunClosed : public WindowRunTest, public ::testing::WithParamInterface<WifiStop> {};

TEST_P(WifiRunClosed, StartsNothingOnTheDeviceAfterTheClose) {
    const WifiStop &c = GetParam();
    sim::SimDevice d(1, 3, ImageProductId);
    sim::BootSettings b = bootToUpgrade();
    d.Boot = b;
    addDevice(std::move(d));
    ASSERT_NO_FATAL_FAILURE(loadOverWifi());
    form->show(); // a window never shown gets no close event

    std::size_t framesAtClose = 0;
    bool closedInside = true;
    bool acted = false;
    clock.setPumpHook([&] {
        if (acted || count(QLatin1String(c.Line)) == 0)
            return;
        acted = true;
        framesAtClose = chain.log().entries().size();
        closedInside = form->close();
    });
    page->Btn_UpgradeStartClick();
    clock.setPumpHook({});
    ASSERT_TRUE(acted);
    EXPECT_FALSE(closedInside) << "the window stays while the run ends";
    EXPECT_EQ(count("Retry..."), 0) << "no wait for another run";

    expectNothingFurtherAfterTheClose(framesAtClose, c.Entered);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WifiRunClosed,
    ::testing::Values(WifiStop{"EnterBootloader", "2. Enter Bootloader Mode", false},
                      WifiStop{"AfterTheSecondEnter", "   ID1: Enter bootloader mode2 - OK", true},
                      WifiStop{"SelectProcessor", "3. Processor Select", true}),
    [](const ::testing::TestParamInfo<WifiStop> &info) { return std::string(info.param.Name); });

// The window system hands in a close while the Wi-Fi run waits before a frame that takes device 1 further
// (a step's own wait, the wait before a retry or before another run): the close is seen before that frame
// goes out, no frame after it takes the device further, the flash stays empty, and the run fails without
// another run, the window closing once it ended.
struct WifiWait {
    const char *Name;
    std::uint8_t Missed; // the command whose first frame device 1 leaves unanswered (0: none)
    const char *Line;    // the wait follows this line ...
    int CloseAfterMs;    // ... and the close comes this long after it, inside the wait
    bool Entered;
};

void PrintTo(const WifiWait &w, std::ostream *os) {
    *os << w.Name;
}

class WifiRunClosedInAWait : public WindowRunTest, public ::testing::WithParamInterface<WifiWait> {};

TEST_P(WifiRunClosedInAWait, HoldsTheNextFrameBack) {
    const WifiWait &w = GetParam();
    sim::SimDevice d(1, 3, ImageProductId);
    sim::BootSettings b = bootToUpgrade();
    if (w.Missed != 0)
        b.Faults.Silent[w.Missed] = 1;
    d.Boot = b;
    addDevice(std::move(d));
    ASSERT_NO_FATAL_FAILURE(loadOverWifi());
    form->show(); // a window never shown gets no close event

    std::size_t framesAtClose = 0;
    const test::PostedClose close = test::RunWithAPostedClose(
        clock, form.get(), [&] { return count(QLatin1String(w.Line)) > 0; }, w.CloseAfterMs,
        [&] { framesAtClose = chain.log().entries().size(); }, [this] { page->Btn_UpgradeStartClick(); });
    ASSERT_TRUE(close.Delivered);
    EXPECT_FALSE(close.Taken) << "the window stays while the run ends";

    expectNothingFurtherAfterTheClose(framesAtClose, w.Entered);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WifiRunClosedInAWait,
    ::testing::Values(WifiWait{"BeforeTheSelectProcessor", 0, "   ID1: Enter bootloader mode2 - OK", 1000,
                               true},
                      WifiWait{"BeforeTheSelectBank", 0, "   ID:1 Select Processor 1 OK", 2500, true},
                      WifiWait{"BeforeARetriedSelectBank", 0x12, "   ID1: Bank select Error", 100, true},
                      WifiWait{"BeforeAResentBlock", 0x20, "     ...", 1500, true},
                      WifiWait{"BeforeAnotherRun", 0x06, "Retry...", 1000, false}),
    [](const ::testing::TestParamInfo<WifiWait> &info) { return std::string(info.param.Name); });

// A BIN image for another product: the user refuses the device, and nothing but the product-ID read
// reaches the line.
TEST_F(WindowRunTest, BinRunOnAnotherProductIdRefusedSendsOnlyTheProductIdReadAndFails) {
    addDevice(test::BinBootDevice(0x00099999));
    chain.setHolding(1, 802, 1);

    test::MetaFields meta;
    meta.ProductId = ImageProductId;
    test::Bytes bytes = test::Pattern(4 * 512, 5);
    const test::Bytes block = test::MetaBlockBytes(meta, true);
    std::copy(block.begin(), block.end(), bytes.begin() + 700);
    ASSERT_TRUE(
        test::WriteFile(dir.filePath("image.bin"), QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                                              static_cast<qsizetype>(bytes.size()))));

    form->Bus.Port.Backend = serial.Serial;
    ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("line")), 0);
    form->Bus.SetBaudCode(3);
    form->Bus.TransportMode = TransportSerial;
    form->Edit_StartID->setText(QStringLiteral("1"));
    form->Edit_EndID->setText(QStringLiteral("1"));
    load(dir.filePath("image.bin"));
    ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());
    const std::size_t before = serial.Serial->Writes.size();
    dlg.Answers.push_back(Dialogs::Answer::No);
    page->Btn_UpgradeStartClick();

    EXPECT_EQ(resultText(), "Failed / ") << logText();
    EXPECT_TRUE(boot->flash(1).empty());
    ASSERT_GT(serial.Serial->Writes.size(), before);
    for (std::size_t i = before; i < serial.Serial->Writes.size(); ++i)
        EXPECT_TRUE(serial.Serial->Writes[i].bytes.startsWith(QByteArray::fromHex("0100ffff0100")))
            << serial.Serial->Writes[i].bytes.toHex(' ').toStdString();
    EXPECT_TRUE(isRed("ID1: PID No Match 0x00099999 / 0x00012345")) << logText();
    EXPECT_TRUE(hasLineStarting("Total Time: "));
    EXPECT_EQ(savedLogs().size(), 1);
}

} // namespace
} // namespace hvn
