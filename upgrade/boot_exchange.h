#pragma once
// Bootloader frames on the serial line: the upgrade tool's copy of the port, the waits between the frames
// of a step and the log of what came back. Every wait is multiplied by one scale factor (1 in the field;
// smaller for fast end-to-end runs, 0 drops them).
#include "link/line_sink.h"
#include "upgrade/boot_frame.h"
#include "upgrade/upgrade_tool.h"

#include <functional>

namespace hvn {

// The waits of one step's tries, in ms.
struct StepWaits {
    int BeforeWrite = 0;
    int BeforeRead = 0;
    int AfterFailedTry = 0;
};

// What the per-device and the broadcast procedures share: tries of a step, the pauses between steps and
// the waits of the steps both make.
namespace bootSteps {
constexpr int StepTries = 5;
constexpr int BetweenStepsMs = 5000;
constexpr int BeforeDoneMs = 2000;
constexpr int Code9600 = 1;
constexpr StepWaits SelectProcessorWaits{20, 200, 2000};
constexpr StepWaits BankCloseWaits{20, 500, 0};
constexpr StepWaits DoneWaits{20, 200, 0};
} // namespace bootSteps

class BootSession {
public:
    BootSession(upgradeTool &tool, LineSink &log, double waitScale = 1.0);

    upgradeTool &Tool;
    LineSink &Log;
    RunWaits Waits;
    // Set once a drain, write or read of the port failed; the steps that go on past a silent device
    // stop on it.
    bool PortFailed = false;
    // Set once a stop held a frame back (see Write); the steps stop on it as on a failed port.
    bool Stopped = false;
    // Runs once a block's frame is built, before it is written; empty in the field.
    std::function<void()> BlockBuilt;
    // When the port's write of the last frame returned, in microseconds of the application clock.
    qint64 LastWriteUs = 0;

    // Empties the receive queue; 1 when the port failed.
    int Drain();
    // Puts the frame into the port's transmit frame and sets TxLength.
    void Build(const BootFrame &frame);
    // Logs and writes the transmit frame, noting LastWriteUs; 1 when the port failed. A frame that would
    // take a device further towards a new image (into its bootloader, a processor or bank select, a block)
    // first lets the window's pending events run; once a stop is asked it is not written: the red line
    // "Programming Stopped", Stopped, 1.
    int Write();
    // Reads every waiting byte and logs them; 1 when the port failed.
    int Read();
    const std::uint8_t *Rx() const { return Tool.Port.RxBuffer.data(); }
    int RxCount() const { return Tool.Port.RxCount; }

    // Sends the frame in the transmit frame and waits for one reply that is the whole buffer, from the
    // device the frame addresses: 0 when one came, 1 after all tries or when the port failed.
    int ExchangeBoot(int tries, int waitAfterBadReply);
    // 0 when the device confirmed.
    int SendEnterBoot1(int id);
    int SendEnterBoot2(int id);
    int SendBlock10(std::uint32_t address, const std::uint8_t *data, int n);
    int SendBlock20(std::uint32_t address, std::uint32_t nextAddress, const std::uint8_t *data, int n);

    // Drains, then up to tries of: wait, write the frame, wait, read, found(); after a try that found
    // nothing, the wait after a failed try. 0 when found() held, 1 when no try found it or the port failed.
    // For a frame a stop holds back, a stop during the wait for its reply or for its next try ends the tries
    // as a stop before the frame does.
    int RunTries(const BootFrame &frame, int tries, const StepWaits &waits,
                 const std::function<bool()> &found);

private:
    int failed(int result);
    // The frame in the transmit frame takes a device further towards a new image.
    bool takesFurther() const;
    // "Programming Stopped", Stopped, 1.
    int stopped();
    int sendEnterBoot(int id, BootCommand command, int mode);
};

} // namespace hvn
