// Registers whose bits belong to several controls: the merge command reads each addressed device's own
// word and changes only the masked bits; the per-device word cache follows the runner's writes and is
// emptied by a new connection.
#include "tests/support/window_on_line.h"

#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace hvn {
namespace {

namespace C = PendingCommandCode;
// Register used by every merge case; its number also appears in the expected read-error messages.
constexpr std::uint16_t Shared = 48173;

// Window connected through a simulated chain; the cases address devices 1 to 3, and device 1 is
// the one selected when each run ends.
class MergeCommand : public test::WindowOnLine {
protected:
    void SetUp() override {
        connectToDevices(3);
        form->Combo_SelectMode->setCurrentIndex(0);
    }

    // Hands the record to the window as its pending command and returns what running it gives;
    // every case here expects 0.
    int run(PendingCommandRecord cmd) {
        form->Bus.PendingCommand = cmd;
        return form->RunPendingCommand();
    }
    // Bit 3 switched on, the other bits kept.
    static PendingCommandRecord setBit3() { return {Shared, 0x0008, 0x0008, C::MergeRegisterBits}; }
};

// The merge sets bit 3 in each device's own word: 0x0005 becomes 0x000D, 0x0006 becomes 0x000E and
// 0x0001 becomes 0x0009. A device whose read is refused is neither written nor cached.
TEST_F(MergeCommand, EachAddressedDeviceKeepsItsOwnOtherBits) {
    struct Case {
        const char *What;
        bool Broadcast;
        std::map<int, std::optional<std::uint16_t>> Before; // nullopt: register not mapped (read refused)
        std::map<int, std::optional<std::uint16_t>> After;
        std::map<int, std::optional<std::uint16_t>> Cached; // the window's word per device afterwards
        QStringList Messages;
    };
    // Without broadcast only device 1 is written, and nothing is cached for devices 2 and 3. The
    // error names the device only under broadcast.
    const std::vector<Case> cases = {
        {"selected device only",
         false,
         {{1, 0x0005}, {2, 0x0006}, {3, 0x0001}},
         {{1, 0x000D}, {2, 0x0006}, {3, 0x0001}},
         {{1, 0x000D}, {2, std::nullopt}, {3, std::nullopt}},
         {}},
        {"broadcast",
         true,
         {{1, 0x0005}, {2, 0x0006}, {3, 0x0001}},
         {{1, 0x000D}, {2, 0x000E}, {3, 0x0009}},
         {{1, 0x000D}, {2, 0x000E}, {3, 0x0009}},
         {}},
        {"broadcast, one device unreadable",
         true,
         {{1, 0x0005}, {2, std::nullopt}, {3, 0x0001}},
         {{1, 0x000D}, {2, std::nullopt}, {3, 0x0009}},
         {{1, 0x000D}, {2, std::nullopt}, {3, 0x0009}},
         {QStringLiteral("Error - Read 48173: ID 2")}},
        {"selected device unreadable",
         false,
         {{1, std::nullopt}},
         {{1, std::nullopt}},
         {{1, std::nullopt}},
         {QStringLiteral("Error - Read 48173")}},
    };
    for (const Case &c : cases) {
        // Each listed device is reset first. The register is erased so that nullopt leaves it
        // unmapped, and it is then given the case's word.
        for (const auto &[id, word] : c.Before) {
            const int index = chain.indexOf(id);
            chain.withDevice(index, [&](sim::SimDevice &d) { d.Holding.erase(Shared); });
            if (word)
                chain.setHolding(id, Shared, *word);
        }
        // Cleared so that each case compares only the messages of its own run.
        shown.Messages.clear();
        form->Radio_CmdBroadcast->setChecked(c.Broadcast);
        form->Radio_SendSingle->setChecked(!c.Broadcast);
        EXPECT_EQ(run(setBit3()), 0) << c.What;
        for (const auto &[id, word] : c.After)
            EXPECT_EQ(chain.holding(id, Shared), word) << c.What << " ID " << id;
        // The cache holds what each written device took, nothing for one not read.
        for (const auto &[id, word] : c.Cached)
            EXPECT_EQ(form->SharedWords.find(Shared, static_cast<std::uint8_t>(id)), word)
                << c.What << " ID " << id;
        EXPECT_EQ(shown.Messages, c.Messages) << c.What;
        // After a broadcast has visited every device, the selection is back on device 1, and the
        // pending command has been consumed.
        EXPECT_EQ(form->Bus.CurrentSlaveId, 1) << c.What;
        EXPECT_EQ(form->Bus.PendingCommand.Command, 0) << c.What;
    }
}

// The record names device 2 while device 1 is selected. Sent singly, nothing is written and a
// message explains why. Under broadcast, every device is merged from its own word.
TEST_F(MergeCommand, AMergeMadeForAnotherDeviceIsSentOnlyUnderBroadcast) {
    const struct {
        bool Broadcast;
        std::map<int, std::uint16_t> After;
        QStringList Messages;
    } cases[] = {
        {false,
         {{1, 0x0005}, {2, 0x0006}, {3, 0x0001}},
         {QStringLiteral("Write for ID 2 not sent: ID 1 is selected")}},
        {true, {{1, 0x000D}, {2, 0x000E}, {3, 0x0009}}, {}},
    };
    for (const auto &c : cases) {
        chain.setHolding(1, Shared, 0x0005);
        chain.setHolding(2, Shared, 0x0006);
        chain.setHolding(3, Shared, 0x0001);
        // The cached word for device 2 matches what that device holds, so only the selection
        // decides whether the write goes out.
        form->SharedWords.store(Shared, 2, 0x0006);
        shown.Messages.clear();
        form->Radio_CmdBroadcast->setChecked(c.Broadcast);
        form->Radio_SendSingle->setChecked(!c.Broadcast);
        PendingCommandRecord forTwo = setBit3();
        forTwo.ForId = 2;
        EXPECT_EQ(run(forTwo), 0);
        for (const auto &[id, word] : c.After)
            EXPECT_EQ(chain.holding(id, Shared), word) << c.Broadcast << " ID " << id;
        EXPECT_EQ(shown.Messages, c.Messages) << c.Broadcast;
        EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
    }
    // The word not sent is not trusted until device 2 is read again.
    form->Radio_CmdBroadcast->setChecked(false);
    form->Radio_SendSingle->setChecked(true);
    // Stored again so that the nullopt checked below can only come from this unsent write.
    form->SharedWords.store(Shared, 2, 0x0006);
    PendingCommandRecord forTwo = setBit3();
    forTwo.ForId = 2;
    run(forTwo);
    EXPECT_EQ(form->SharedWords.find(Shared, 2), std::nullopt);
}

// The cached word starts as 0x0003 and becomes 0x0013 once the device accepts the write.
TEST_F(MergeCommand, CachedWordFollowsAnEchoedWriteAndIsDroppedWithoutOne) {
    chain.setHolding(1, 33648, 0x0003);
    form->SharedWords.store(33648, 1, 0x0003);
    EXPECT_EQ(run({33648, 0x0013, 0, C::WriteRegisterSingleOnly}), 0);
    EXPECT_EQ(form->SharedWords.find(33648, 1), std::optional<std::uint16_t>(0x0013));

    // Register 33649 is not mapped: the device refuses the write.
    form->SharedWords.store(33649, 1, 0x0001);
    // The device refuses the write, so the cached 0x0001 is dropped rather than kept or replaced
    // by 0x0002.
    EXPECT_EQ(run({33649, 0x0002, 0, C::WriteRegister}), 0);
    EXPECT_EQ(form->SharedWords.find(33649, 1), std::nullopt);
}

TEST_F(MergeCommand, ANewConnectionEmptiesTheCache) {
    form->SharedWords.store(Shared, 1, 0x0005);
    // Closed so that OpenPortClick below makes a fresh connection on the simulated port.
    form->Bus.Port.Close();
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    // Answers the Version poll itself and sets StopFlag, so opening the port returns after that
    // first item.
    form->RegisterPollItem(PollSlot::Version, [this](Modbus &, std::uint8_t, std::int32_t) {
        form->StopFlag = 1;
        return 1;
    });
    form->OpenPortClick();
    EXPECT_EQ(form->SharedWords.find(Shared, 1), std::nullopt);
}

} // namespace
} // namespace hvn
