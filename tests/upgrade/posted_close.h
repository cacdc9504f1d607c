#pragma once
// A close of the window handed in by the window system while the program sleeps or waits: it is put on
// the virtual clock, and the window gets it only with its next events (the clock's pump stands in for
// them), wherever the program lets them run.
#include "platform/clock.h"
#include "tests/support/user_click.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace hvn::test {

struct PostedClose {
    bool Posted = false;    // the window system had the close
    bool Delivered = false; // the window's events took it
    bool Taken = true;      // the window closed at once
};

// Runs start() with the clock's pump as the window's events. At the first events after moment() holds,
// the close is put on the clock afterMs later; when that time comes, posted() runs and the close waits for
// the window's next events.
inline PostedClose RunWithAPostedClose(VirtualClock &clock, QWidget *window,
                                       const std::function<bool()> &moment, int afterMs,
                                       const std::function<void()> &posted,
                                       const std::function<void()> &start) {
    struct State {
        PostedClose Close;
        bool Armed = false;
        bool Over = false;
    };
    const auto state = std::make_shared<State>();
    clock.setPumpHook([&clock, window, state, &moment, afterMs, &posted] {
        if (state->Close.Posted && !state->Close.Delivered) {
            state->Close.Delivered = true;
            state->Close.Taken = UserCloses(window);
            return;
        }
        if (state->Armed || !moment())
            return;
        state->Armed = true;
        clock.at(clock.nowMs() + afterMs, [state, &posted] {
            if (state->Over)
                return;
            state->Close.Posted = true;
            posted();
        });
    });
    start();
    clock.setPumpHook({});
    state->Over = true;
    return state->Close;
}

} // namespace hvn::test
