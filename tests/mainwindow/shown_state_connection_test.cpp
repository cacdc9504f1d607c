// A control's shown state counts as read from a device only on the connection it was read on, and a click
// that posts nothing shows again what the control showed, also a radio pair that had no check.
#include "panels/picture_button.h"
#include "panels/switch_pictures.h"
#include "sim/chain_file.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace hvn {
namespace {

constexpr int RapidShutdown = 48173;

// An inverter at ID 1 on the first- and second-family maps on each of two lines. The window connects
// through its own "Connect" and polls the relay-mask box, the rapid-shutdown radios and the string
// switches.
class ShownStateOnConnection : public test::WindowOnLine {
public:
    void click(const char *name) const { test::UserClick(child<QWidget>(name)); }

protected:
    void SetUp() override {
        const std::string text =
            "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\nMap=family2.ini\n";
        for (sim::SimChain *line : {&chain, &otherChain}) {
            std::vector<sim::SimDevice> devices;
            std::string error;
            ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
            line->addDevice(devices.at(0));
        }
        newWindow();
    }
    void newWindow() {
        createPolledWindow({});
        showPanels();
        listDevice1ForConnect();
    }
    // "Connect" on a port of the line; the loop ends after `count` passes and closes the port.
    void connectTo(test::SimSerialLink &line, const char *port, int count) {
        form->Bus.Port.Backend = line.Serial;
        form->Combo_COM->setEditText(QLatin1String(port));
        passes = 0;
        lastPass = count;
        form->OpenPortClick();
        lastPassLabels.putBack();
    }
    // The words of register writes (function 6) to reg sent on the line from request `from` on.
    static std::vector<int> writesTo(const test::SimSerialLink &line, std::size_t from, int reg) {
        std::vector<int> out;
        const auto &writes = line.Serial->Writes;
        for (std::size_t i = from; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() == 8 && b[1] == 6 && ((b[2] << 8) | b[3]) + 1 == reg)
                out.push_back((b[4] << 8) | b[5]);
        }
        return out;
    }
    // A click at the start of the pass, before any panel has read in it.
    void clickAtStartOfPass(int pass, std::function<void()> click) {
        form->RegisterPollItem(PollSlot::Version, [this, pass, click](Modbus &, std::uint8_t, std::int32_t) {
            if (passes == pass - 1)
                click();
            return 0;
        });
    }
    void showPanels() const {
        for (const char *name : {"Group_RelayFunction1", "Group_RapidShutdown", "Group_PVArrayWiring"})
            form->panel(QLatin1String(name))->setHidden(false);
    }

    sim::SimChain otherChain;
    test::SimSerialLink otherLink{otherChain};
};

// A control whose write is made from the state it shows: the first inverter's word, the word of the one
// read next, and what a click over the next one's word shows and writes.
struct Control {
    const char *Clicked;
    int Register;
    std::uint16_t First, Next;
    std::function<bool(ShownStateOnConnection &)> Shows; // ticked, "ON" chosen, switch 1 on
    bool ShownAfterWrite;
    int Written;
};

std::vector<Control> shownStateControls() {
    return {
        {"Check_Relay1AllError", 52748, 0x0005, 0x0102,
         [](ShownStateOnConnection &w) { return w.child<QCheckBox>("Check_Relay1AllError")->isChecked(); },
         true, 0x0103},
        {"Radio_RapidShutdownOFF", RapidShutdown, 0x0008, 0x0009,
         [](ShownStateOnConnection &w) {
             return w.child<QRadioButton>("Radio_RapidShutdownON")->isChecked();
         },
         false, 0x0001},
        {"Image_StringSwitch1", 48944, 0x0001, 0x0002,
         [](ShownStateOnConnection &w) {
             return w.child<PictureButton>("Image_StringSwitch1")->pixmap().toImage() ==
                    SwitchPicture(true).toImage();
         },
         true, 0x0003},
    };
}

// Connected to an inverter whose state the control shows; closed; then connected to the next inverter at
// the same ID on the same port, or to one on another line. The new connection shows the control as not
// read, and a click before the panel's read there posts nothing and leaves that look; after the read, the
// click writes the word the control then shows.
TEST_F(ShownStateOnConnection, AStateReadOnAnEarlierConnectionIsNoStateRead) {
    for (const Control &c : shownStateControls())
        for (const bool otherLine : {false, true}) {
            SCOPED_TRACE(std::string(c.Clicked) + (otherLine ? ", another line" : ", the same port"));
            chain.setHolding(1, c.Register, c.First);
            otherChain.setHolding(1, c.Register, c.Next);
            clickAtStartOfPass(1, [] {});
            // Looked at while connected: the close forgets it.
            std::optional<bool> shownOnFirst;
            betweenPasses = [&](int) { shownOnFirst = c.Shows(*this); };
            connectTo(link, "sim", 1);
            ASSERT_EQ(shownOnFirst, std::optional<bool>(true));
            if (!otherLine)
                chain.setHolding(1, c.Register, c.Next); // the cable moved to the next inverter
            test::SimSerialLink &line = otherLine ? otherLink : link;
            const std::size_t from = line.Serial->Writes.size();

            std::optional<bool> shownBeforeRead, shownAfterRead;
            clickAtStartOfPass(1, [&] {
                click(c.Clicked);
                shownBeforeRead = c.Shows(*this);
            });
            betweenPasses = [&](int pass) {
                if (pass != 2)
                    return;
                click(c.Clicked);
                shownAfterRead = c.Shows(*this);
            };
            connectTo(line, otherLine ? "sim2" : "sim", 3);
            betweenPasses = nullptr;
            clickAtStartOfPass(1, [] {});

            EXPECT_EQ(shownBeforeRead, std::optional<bool>(false));
            EXPECT_EQ(shownAfterRead, std::optional<bool>(c.ShownAfterWrite));
            EXPECT_EQ(writesTo(line, from, c.Register), std::vector<int>{c.Written});
        }
}

// Connected, the panels have read; a monitor mode is chosen and the device's word changes meanwhile. A
// click before the panel's next read posts nothing; after it, the click writes the word the control shows.
TEST_F(ShownStateOnConnection, ChoosingAMonitorModeForgetsWhatWasRead) {
    root.addModeFolder(QStringLiteral("Standard"));
    for (const Control &c : shownStateControls()) {
        SCOPED_TRACE(c.Clicked);
        chain.setHolding(1, c.Register, c.First);
        const std::size_t from = link.Serial->Writes.size();
        std::optional<bool> shownBeforeRead, shownAfterRead;
        clickAtStartOfPass(2, [&] {
            click(c.Clicked);
            shownBeforeRead = c.Shows(*this);
        });
        betweenPasses = [&](int pass) {
            if (pass == 1) {
                ASSERT_TRUE(c.Shows(*this));
                chain.setHolding(1, c.Register, c.Next);
                emit form->Combo_SelectMode->activated(0);
                showPanels(); // the mode folder has no layout of its own
            }
            if (pass == 3) {
                click(c.Clicked);
                shownAfterRead = c.Shows(*this);
            }
        };
        connectTo(link, "sim", 4);
        betweenPasses = nullptr;
        clickAtStartOfPass(1, [] {});

        EXPECT_EQ(shownBeforeRead, std::optional<bool>(true));
        EXPECT_EQ(shownAfterRead, std::optional<bool>(c.ShownAfterWrite));
        EXPECT_EQ(writesTo(link, from, c.Register), std::vector<int>{c.Written});
    }
}

// Neither radio of the pair has the check: before the panel's first read, or while the device refuses the
// read. A click on one posts nothing and leaves both unchecked; the next usable read checks one, and a
// click on the other moves the check and writes.
TEST_F(ShownStateOnConnection, ARefusedClickLeavesARadioPairWithoutACheckUnchecked) {
    enum class Before { AnyRead, ARefusedRead };
    for (const Before before : {Before::AnyRead, Before::ARefusedRead}) {
        SCOPED_TRACE(before == Before::AnyRead ? "before any read" : "under a refused read");
        newWindow();
        chain.clearFaults();
        chain.setHolding(1, RapidShutdown, 0x0008); // "ON"
        if (before == Before::ARefusedRead)
            chain.addFault({sim::FaultKind::ExceptionReply, 1, -1, 2, 0, RapidShutdown, 3});
        std::vector<std::pair<bool, bool>> shown; // ("ON", "OFF") checked
        const auto note = [&] {
            shown.emplace_back(child<QRadioButton>("Radio_RapidShutdownON")->isChecked(),
                               child<QRadioButton>("Radio_RapidShutdownOFF")->isChecked());
        };
        clickAtStartOfPass(1, [&] {
            if (before != Before::AnyRead)
                return;
            click("Radio_RapidShutdownON");
            note();
        });
        betweenPasses = [&](int pass) {
            if (pass == 1 && before == Before::ARefusedRead) {
                click("Radio_RapidShutdownON");
                note();
                chain.clearFaults();
            }
            if (pass == 2) {
                note();
                click("Radio_RapidShutdownOFF");
                note();
            }
        };
        const std::size_t from = link.Serial->Writes.size();
        connectTo(link, "sim", 3);
        betweenPasses = nullptr;
        clickAtStartOfPass(1, [] {});

        const std::vector<std::pair<bool, bool>> expected = {{false, false}, {true, false}, {false, true}};
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(writesTo(link, from, RapidShutdown), std::vector<int>{0x0000});
    }
}

} // namespace
} // namespace hvn
