// The bundled first-family inverter fills every label of the control page that its readers fill, and a
// Q(P) point written through its edit reads back.
#include "sim/chain_file.h"
#include "tests/pages/family1_ctrl_fixture.h"
#include "tests/support/bundled_config.h"

namespace hvn {
namespace {

// Loads the bundled simulated chain into the line's first device and polls every slot the page
// serves, so labels show what a real device's words produce.
class ControlFill : public ControlPageTest {
public:
    void SetUp() override {
        ControlPageTest::SetUp();
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(
            sim::loadChainFile((test::bundledResources() + "/sim/chain.ini").toStdString(), devices, error))
            << error;
        // Device 0 is replaced by the first device read from the bundled chain file; front() needs
        // the file to hold at least one device.
        chain.withDevice(0, [&devices](sim::SimDevice &d) { d = devices.front(); });
        // With the slope row shown, the active-power reader also reads the slope register, so that
        // label is filled as well.
        device.MonitorOptions.ActiveSlopeShown = 1;
    }
    void pass() {
        // Every served slot must return 0; on failure the slot's number is printed.
        for (PollSlot s : page->servedSlots()) {
            ASSERT_EQ(poll(s), 0) << static_cast<int>(s);
        }
    }
};

TEST_F(ControlFill, TwoPassesFillEveryLabelTheReadersFill) {
    pass();
    pass();
    QStringList unfilled;
    for (const ValueLabel *l : root.findChildren<ValueLabel *>())
        if (l->text().startsWith(QLatin1String("??")) && l->objectName() != QLatin1String("Label_ReDelayT1"))
            unfilled << l->objectName();
    EXPECT_TRUE(unfilled.isEmpty()) << unfilled.join(' ').toStdString();
    EXPECT_EQ(text(QStringLiteral("Label_FixCos")), QStringLiteral("Ind 0.95"));
    EXPECT_EQ(text(QStringLiteral("Label_QofP_Q2")), QStringLiteral("Cap  5.0%"));
    EXPECT_EQ(text(QStringLiteral("Label_ReDelayT1")), QStringLiteral("??")) << "never read";
}

TEST_F(ControlFill, EveryNameTheDescriptionsUseIsAControl) {
    EXPECT_TRUE(page->missingNames().isEmpty()) << page->missingNames().join(' ').toStdString();
}

TEST_F(ControlFill, AQofPPointWrittenReadsBack) {
    // Top 1 scrolls the selector to "Cap"; the queued write paints its label red until a read
    // comes back.
    select(QStringLiteral("List_QofP_RangeQ2_247"), 1);
    act(QStringLiteral("Edit_QofP_Q2_247"), QStringLiteral("12.5"));
    EXPECT_EQ(colour(QStringLiteral("Label_QofP_Q2_247")), ValueColour::Red);
    // Sends the queued write to the simulated device as function 6, write single register.
    ASSERT_EQ(bus.Request(static_cast<std::uint16_t>(bus.PendingCommand.Address),
                          static_cast<std::uint16_t>(bus.PendingCommand.Value), 6),
              0);
    bus.PendingCommand.clear();
    // 0xFF83 is -125 as a 16-bit word: 12.5 at one decimal, negated for Cap.
    EXPECT_EQ(chain.holding(1, 48872), std::optional<std::uint16_t>(0xFF83));
    // The read-back shows the Cap prefix with the value and turns the label blue again.
    ASSERT_EQ(poll(PollSlot::QofP_247), 0);
    EXPECT_EQ(text(QStringLiteral("Label_QofP_Q2_247")), QStringLiteral("Cap  12.5%"));
    EXPECT_EQ(colour(QStringLiteral("Label_QofP_Q2_247")), ValueColour::Blue);
}

} // namespace
} // namespace hvn
