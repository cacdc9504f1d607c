#pragma once
// The sub-1 GHz radio modem's side of its text protocol. Commands come as bare text without line ends:
// "rf tx <26 hex digits>" sends a request over the air; "rf rx_con on" opens the receive window, and while
// it is open the device's reply is reported as "radio_rx <hex> <rssi> <snr>"; "rf rx_con off" closes it;
// "rf set_freq <Hz>" tunes; "rf set_sync", "rf set_sf", "rf set_bw", "rf set_pwr" set the radio up.
// Every command is answered "Ok", or "Error" when the modem cannot take it.
#include "sim/sim_chain.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hvn::sim {

class RadioModem {
public:
    // Time from opening the receive window to the report of a reply heard on the air.
    static constexpr int ReportDelayMs = 150;
    // A command not ended by a line end or its fixed length ends after this much silence.
    static constexpr int CommandGapMs = 20;

    explicit RadioModem(SimChain &chain);

    void feed(const char *text, std::size_t n, std::int64_t nowMs);
    // Takes a command that has seen no more characters for CommandGapMs.
    void expire(std::int64_t nowMs);
    // The text due to go out by nowMs.
    std::string takeDue(std::int64_t nowMs);
    // When the next text falls due, or when a waiting command expires; -1: nothing waits.
    std::int64_t nextWakeMs() const;

    int frequency() const { return FrequencyHz; }
    bool receiving() const { return RxOn; }

private:
    void takeCommands(std::int64_t nowMs);
    void run(const std::string &command, std::int64_t nowMs);
    void transmit(const std::string &hex, std::int64_t nowMs);
    void answer(const std::string &text, std::int64_t atMs);
    void scheduleReport(std::int64_t nowMs);

    SimChain &Chain;
    std::string Buffer;
    std::int64_t LastInMs = 0;
    int FrequencyHz = 0;
    bool RxOn = false;
    // The reply heard after the last transmission, waiting for the receive window.
    std::optional<std::string> Heard;
    int HeardDelayMs = 0;
    std::optional<std::int64_t> ReportAt;
    std::multimap<std::int64_t, std::string> Due;
};

} // namespace hvn::sim
