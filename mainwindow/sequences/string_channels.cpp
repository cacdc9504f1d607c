/*
 * Runs three PV string sequences as command-runner entries, each returning 1 only when a transport
 * failure ends the poll loop, otherwise 0. ToggleStringSwitch flips collected switch bits by
 * read-modify-write, StrCurrentEnableDC12 sends a fixed run of four writes without checking
 * replies, and StringGainTest uses the window's fan-out to select each of the 12 channels on every
 * device, read three words and compare them with expected values.
 */
#include "mainwindow/sequences/string_channels.h"

#include "link/device_words.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/logbox.h"
#include "mainwindow/sequences/sequence_steps.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QTextEdit>

namespace hvn {

namespace {

constexpr std::uint16_t StringChannelRegister = 48928;
constexpr std::uint16_t StringSwitchRegister = 48944;
constexpr std::uint16_t StringWordsRegister = 53760;
// Channel i is named PV(i+1) with A for even i and B for odd i: i=0 gives "PV1_A", i=1 gives
// "PV2_B".
constexpr int StringChannels = 12;

// A missing label is ignored, so a form without the result label still runs the test.
void showRed(QLabel *label, const QString &text) {
    if (!label)
        return;
    label->setText(text);
    SetValueColour(label, ValueColour::Red);
}

void showBlue(QLabel *label, const QString &text) {
    if (label)
        ShowValue(label, text);
}

} // namespace

int ToggleStringSwitch(TForm_Main &form) {
    Modbus &bus = form.Bus;
    // One read-modify-write per register: exactly the switches collected flip, the device's other bits
    // stay as it has them.
    const auto toggles = form.RunningCommand.StringToggles;
    for (std::size_t w = 0; w < toggles.size(); ++w) {
        const std::uint16_t bits = toggles[w];
        // A word with no bits set is neither read nor written.
        if (bits == 0)
            continue;
        const auto address = static_cast<std::uint16_t>(StringSwitchRegister + w);
        // XOR flips just the set bits: a device word 0x00F0 with bits 0x0011 becomes 0x00E1. Any
        // result other than 1 moves on to the next word.
        if (ReadModifyWrite(bus, address, [bits](std::uint16_t word) {
                return static_cast<std::uint16_t>(word ^ bits);
            }) == 1)
            return 1;
    }
    return 0;
}

int StrCurrentEnableDC12(TForm_Main &form) {
    // The 2000 ms pause after 48933 comes before the keep-alive write.
    return RunUnchecked(form.Bus, {RegisterStep(48931, 0x0909), RegisterStep(48932, 0),
                                   RegisterStep(48933, 0, 2000), RegisterStep(24665, KeepAliveWord)});
}

int StringGainTest(TForm_Main &form) {
    // With an empty device list nothing is sent and the entry returns 0.
    if (form.DeviceList.Count == 0) {
        dialogs().message(QStringLiteral("No device in the list: nothing written"));
        return 0;
    }
    Modbus &bus = form.Bus;
    auto *list = form.findChild<QTextEdit *>(QStringLiteral("List_ScGain"));
    auto *result = form.findChild<QLabel *>(QStringLiteral("Label_ResultScGain"));
    if (list)
        list->clear();
    showBlue(result, QStringLiteral("Test"));
    bool passed = true;
    int tested = 0;
    // Runs once per device through FanOut, logging the slave id the bus addresses and each
    // channel's outcome into the shared list, passed and tested.
    const auto testDevice = [&]() -> int {
        AppendLogLine(list, QStringLiteral("Inverter ID: %1").arg(bus.CurrentSlaveId));
        for (int i = 0; i < StringChannels; ++i) {
            const QString name =
                QStringLiteral("PV%1_%2").arg(i + 1).arg(QLatin1Char(i % 2 == 0 ? 'A' : 'B'));
            // Selects channel i by writing its index to the channel register.
            if (bus.Request(StringChannelRegister, static_cast<std::uint16_t>(i), WriteRegisterFn) == 1)
                return 1;
            // Another channel's words would pass for this one's.
            if (!Echoed(bus)) {
                AppendLogLine(list, name + QStringLiteral(": No reply"));
                passed = false;
                continue;
            }
            // Waits 500 ms after the echoed select before reading that channel's words.
            PauseAfterStep(500);
            if (bus.Request(StringWordsRegister, 3, ReadInputFn) == 1)
                return 1;
            // A channel the device does not answer for is a failed channel, never a silent pass.
            if (!bus.ReplyOk(ReadInputFn)) {
                AppendLogLine(list, name + QStringLiteral(": No reply"));
                passed = false;
                continue;
            }
            // The H and L words share one expected value and B has its own; index w of the reply
            // matches row w here.
            const struct {
                const char *Suffix;
                std::uint16_t Expected;
            } words[] = {
                {"_H", StringGainExpectedHL}, {"_B", StringGainExpectedB}, {"_L", StringGainExpectedHL}};
            for (int w = 0; w < 3; ++w) {
                const bool ok = bus.Word(w) == words[w].Expected;
                // Once any word fails, passed stays false for every later channel and device.
                passed = passed && ok;
                AppendLogLine(list, name + QLatin1String(words[w].Suffix) +
                                        (ok ? QStringLiteral(": Pass") : QStringLiteral(": Fail")));
            }
        }
        // Counted even when channels failed; this only tells that at least one device got through
        // its loop.
        ++tested;
        return 0;
    };
    if (form.FanOut(testDevice, true) == 1)
        return 1;
    // With no device tested the result is Fail rather than a pass by default.
    if (passed && tested > 0)
        showBlue(result, QStringLiteral("Pass"));
    else
        showRed(result, QStringLiteral("Fail"));
    dialogs().message(QStringLiteral("Done"));
    return 0;
}

} // namespace hvn
