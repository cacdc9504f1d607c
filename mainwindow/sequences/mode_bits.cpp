/*
 * Changes bits of one register in place through ReadModifyWrite, which writes only after two reads
 * agree. The Japanese run/stop mode replaces the low four bits with a table value chosen by Value,
 * and updates the shared word cache. The C87152 mode sets or clears bit 0x0800.
 */
#include "mainwindow/sequences/mode_bits.h"

#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "mainwindow/sequences/sequence_steps.h"

#include <optional>

namespace hvn {

int SetJapan3PRunStMode(TForm_Main &form) {
    static const std::uint16_t LowBits[] = {0, 13, 2, 15};
    constexpr std::uint16_t MaskRegister = 33648;
    Modbus &bus = form.Bus;
    const int v = form.RunningCommand.Value;
    // Example: v = 1 selects 13; a read of 0x1234 becomes 0x1230 | 0xD = 0x123D. A Value outside
    // 0..3 clears the low bits.
    const std::uint16_t low = v >= 0 && v < 4 ? LowBits[v] : 0;
    const std::uint8_t id = bus.CurrentSlaveId;
    std::optional<std::uint16_t> written;
    // written is set only when a read was agreed and the change function ran.
    if (ReadModifyWrite(bus, MaskRegister, [low, &written](std::uint16_t w) {
            written = static_cast<std::uint16_t>((w & 0xFFF0) | low);
            return *written;
        }) == 1)
        return 1;
    // The mask panel's radios compose from this word: it holds what the device took, or nothing.
    if (written && bus.WriteEchoed())
        form.SharedWords.store(MaskRegister, id, *written);
    else if (written)
        form.SharedWords.drop(MaskRegister, id);
    // Without an agreed read the cache is left as it was.
    return 0;
}

int SetC87152TestMode(TForm_Main &form) {
    const int v = form.RunningCommand.Value;
    return ReadModifyWrite(form.Bus, 25675, [v](std::uint16_t w) {
        if (v == 0)
            return static_cast<std::uint16_t>(w & ~0x0800);
        if (v == 1)
            return static_cast<std::uint16_t>(w | 0x0800);
        // Any other Value writes the read word back unchanged.
        return w;
    });
}

} // namespace hvn
