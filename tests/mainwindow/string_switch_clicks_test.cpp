// String-switch clicks collect in the command slot until the runner takes them: one read-modify-write per
// register flips exactly the switches clicked an odd number of times, and until then each picture shows
// the last read with the collected switches the other way round.
#include "panels/picture_button.h"
#include "panels/switch_pictures.h"
#include "sim/faults.h"
#include "sim/sequence_registers.h"
#include "tests/support/window_on_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace hvn {
namespace {

constexpr int Switches = 48944;

class StringSwitchClicks : public test::WindowOnLine {
protected:
    void SetUp() override {
        sim::SimDevice d(1, 3);
        sim::addSequenceRegisters(d);
        chain.addDevice(d);
    }

    PictureButton *picture(int index) const {
        return form->findChild<PictureButton *>(QStringLiteral("Image_StringSwitch%1").arg(index + 1));
    }
    void click(int index) const { emit picture(index)->clicked(); }
    bool shownOn(int index) const {
        return picture(index)->pixmap().toImage() == SwitchPicture(true).toImage();
    }
    // Register writes (function 6) sent from request i on, as (register, word).
    std::vector<std::pair<int, int>> writesFrom(std::size_t i) const {
        std::vector<std::pair<int, int>> out;
        const auto &writes = link.Serial->Writes;
        for (; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() == 8 && b[1] == 6)
                out.emplace_back(((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]);
        }
        return out;
    }
};

TEST_F(StringSwitchClicks, ClicksCollectUntilTheRunnerWritesThemOnce) {
    const struct {
        const char *What;
        std::vector<int> WhileRead; // clicked while the panel's second read of the switches is on the line
        std::vector<int> AfterRead; // clicked once the pass has shown that read
        std::vector<bool> ShownOn;  // switches 1 to 4 and 17 before the runner
        std::vector<std::pair<int, int>> Written;
        // The device refuses the second read of the switches and answers the runner's read after the clicks.
        bool SecondReadRefused = false;
    } cases[] = {
        {"one click", {}, {1}, {true, true, false, false, false}, {{Switches, 0x0003}}},
        {"two clicks on one switch", {}, {1, 1}, {true, false, false, false, false}, {}},
        {"one click on each of two switches",
         {},
         {1, 2},
         {true, true, true, false, false},
         {{Switches, 0x0007}}},
        {"a poll read between two clicks", {1}, {2}, {true, true, true, false, false}, {{Switches, 0x0007}}},
        {"switches of two registers",
         {},
         {1, 16},
         {true, true, false, false, true},
         {{Switches, 0x0003}, {Switches + 1, 0x8001}}},
        // Under a refused read the pictures show no device's switches, and a click flips nothing.
        {"a click after a refused read", {}, {1}, {false, false, false, false, false}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        chain.setHolding(1, Switches, 0x0001);
        chain.setHolding(1, Switches + 1, 0x8000);
        createPolledWindow({QStringLiteral("Group_PVArrayWiring")});
        std::vector<int> whileRead = c.WhileRead;
        const auto forward = link.Serial->OnWrite;
        link.Serial->OnWrite = [&, forward](test::ScriptedSerial &s, const QByteArray &frame) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(frame.constData());
            if (passes == 1 && frame.size() == 8 && b[1] == 3 && ((b[2] << 8) | b[3]) + 1 == Switches)
                for (int k : std::exchange(whileRead, {}))
                    click(k);
            forward(s, frame);
        };
        std::vector<bool> shown;
        // The clicks come in the second pass, over the switches the first one showed.
        betweenPasses = [&](int pass) {
            if (pass == 1 && c.SecondReadRefused)
                chain.addFault({sim::FaultKind::ExceptionReply, 1, 1, 2, 0, Switches, 3});
            if (pass != 2)
                return;
            for (int k : c.AfterRead)
                click(k);
            for (int k : {0, 1, 2, 3, 16})
                shown.push_back(shownOn(k));
        };
        const std::size_t from = link.Serial->Writes.size();
        runPasses(2);
        link.Serial->OnWrite = forward;

        EXPECT_EQ(shown, c.ShownOn);
        EXPECT_EQ(writesFrom(from), c.Written);
    }
}

// Collected clicks are for one device: a click bound to another device starts a new collection.
class StringSwitchCollection : public test::WindowOnLine {};

TEST_F(StringSwitchCollection, AClickForAnotherDeviceStartsANewCollection) {
    connectToDevices(2);
    for (int id : {1, 2})
        chain.setHolding(id, Switches, 0x0000);
    form->Bus.PendingCommand.collectStringToggle(0, 1);
    form->Bus.PendingCommand.collectStringToggle(1, 2);
    form->ExeSelectInv(1); // device 2 is selected when the runner takes the slot
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(2, Switches), std::optional<std::uint16_t>(0x0002));
    EXPECT_EQ(chain.holding(1, Switches), std::optional<std::uint16_t>(0x0000));
}

} // namespace
} // namespace hvn
