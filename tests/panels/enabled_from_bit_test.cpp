// A control enabled from one bit of a register, and the first data byte of a coil reply taken as it is.
#include "tests/panels/panel_fixture.h"
#include "tests/support/scripted_serial.h"

namespace hvn {
namespace {

class EnabledFromBit : public PanelFixture {};

TEST_F(EnabledFromBit, TheControlFollowsItsBitAndAnUnusableReplyLeavesIt) {
    FieldDecode f = field(QStringLiteral("Edit_A"), 0, RawKind::U16, TextForm::Enables);
    // Mask 0x0001 picks bit 0 of the word, so the other bits never matter: 0x8003 has bit 0 set
    // and enables the edit, while 0xFFFE has every bit but bit 0 set and disables it.
    f.Mask = 0x0001;
    PanelDescription p = hvn::panel({QStringLiteral("Group_Test")}, QStringLiteral("Test..."));
    p.Blocks.push_back(block(3, 25411, 1, {f}));
    BoundPanel item(p, &root, context());
    auto *edit = root.findChild<QLineEdit *>(QStringLiteral("Edit_A"));
    const struct {
        const char *What;
        int Word; // -1: the device answers with an exception
        bool Enabled;
    } cases[] = {
        {"bit set", 0x0001, true},         {"bit clear, others set", 0xFFFE, false},
        {"exception", -1, false},          {"bit set among others", 0x8003, true},
        {"exception after set", -1, true},
    };
    for (const auto &c : cases) {
        // Faults are cleared every round, so an exception fault from one case cannot spoil the
        // read of the next.
        chain.clearFaults();
        if (c.Word < 0)
            chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2});
        else
            chain.setHolding(1, 25411, static_cast<std::uint16_t>(c.Word));
        // Poll returns 0 even when the device answers with an exception. The last case then keeps
        // the edit enabled from the case before, which shows an unusable reply leaves the state
        // alone.
        ASSERT_EQ(item.poll(bus, 0), 0) << c.What;
        EXPECT_EQ(edit->isEnabled(), c.Enabled) << c.What;
    }
}

TEST(CoilByte, TheFirstDataByteIsTakenAsItIs) {
    const FieldDecode f = field(QStringLiteral("Label_X"), 0, RawKind::CoilByte);
    Modbus bus(std::make_shared<test::ScriptedSerial>());
    for (const std::uint8_t byte : {0x00, 0x01, 0x02, 0xFF}) {
        bus.ResponseBuffer.fill(0);
        // Byte 2 is the reply's byte count (one byte) and byte 3 its only data byte. The text is
        // that byte in decimal, so 0x02 gives "2" and 0xFF gives "255", not a 0 or 1 bit.
        bus.ResponseBuffer[2] = 1;
        bus.ResponseBuffer[3] = byte;
        const BlockWords w{&bus, 0, 1};
        EXPECT_EQ(FieldText(f, w, WindowScaleFactors{}, 0), QString::number(byte));
    }
}

} // namespace
} // namespace hvn
