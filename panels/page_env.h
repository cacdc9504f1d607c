#pragma once
// What a page reads and writes of its window: the link, the selected device's state, the per-device word
// cache, and the few window services a page calls. The window fills one and hands it to each page.
#include "panels/device_state.h"
#include "panels/poll_items.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace hvn {

class Modbus;
class WordCache;

struct PageEnv {
    QWidget *Root = nullptr; // holds the group panels and the top bar
    Modbus *Bus = nullptr;
    DeviceState *Device = nullptr;
    WordCache *Cache = nullptr;
    std::function<bool()> BroadcastChosen;                    // "Broadcast" is the send choice
    std::function<std::optional<std::uint8_t>()> PressTarget; // see PanelContext::PressTarget
    std::function<bool()> WriteAccess;                        // design mode, or a family code entered now
    std::function<void(int, const QString &)> StatusText;     // status bar panel n
    std::function<void(int, const QString &)> ReadStatusText; // the same for a value a read gave
    std::function<void(PollSlot, PollItemFn)> RegisterPollItem;
};

} // namespace hvn
