/*
 * Lets a page take the device line from the poll loop and keeps the user off the port while it
 * holds it. TakeLine ends the loop with the port open and stops the logging timers. LineBusyScope
 * raises the window's LineBusy count, disables the window's line controls and the page's own, and
 * gives each back its earlier enabled state when it ends. Its CloseHoldScope puts a CloseHold
 * filter on the window that swallows a close in the outermost hold, and queues the close again
 * when that scope ends.
 */
#include "layout/port_takeover.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace hvn {

// Takes the window's close while an operation holds the line. A hold made inside another on the same
// window lets the close go on to the outer hold, which keeps it.
class CloseHold : public QObject {
public:
    CloseHold(QWidget *window, std::function<void()> asked)
        : Window(window), Asked(std::move(asked)), Outermost(!heldOn(window)) {
        alive().push_back(this);
        // Qt runs the filter installed last first, so an inner hold sees the close, runs its
        // callback and passes the event on to the outer one.
        window->installEventFilter(this);
    }
    ~CloseHold() override { alive().erase(std::find(alive().begin(), alive().end(), this)); }
    CloseHold(const CloseHold &) = delete;
    CloseHold &operator=(const CloseHold &) = delete;
    bool asked() const { return WasAsked; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Close)
            return false;
        if (Asked)
            Asked();
        if (!Outermost)
            return false;
        WasAsked = true;
        event->ignore();
        return true;
    }

private:
    static std::vector<const CloseHold *> &alive() {
        static std::vector<const CloseHold *> holds;
        return holds;
    }
    static bool heldOn(const QWidget *window) {
        return std::any_of(alive().begin(), alive().end(),
                           [window](const CloseHold *h) { return h->Window == window; });
    }

    const QWidget *Window;
    std::function<void()> Asked;
    bool Outermost;
    bool WasAsked = false;
};

void TakeLine(PageWindow &window) {
    window.endPollLoopKeepingPort();
    if (window.Timer_Datalog)
        window.Timer_Datalog->stop();
    if (window.Timer_Record)
        window.Timer_Record->stop();
}

bool LineFree(const PageWindow &window) {
    return window.LineBusy == 0 && !window.pollLoopRunning();
}

CloseHoldScope::CloseHoldScope(QWidget *window, std::function<void()> closeAsked)
    : Window(window), Hold(std::make_unique<CloseHold>(window, std::move(closeAsked))) {}

CloseHoldScope::~CloseHoldScope() {
    // The flag is read before the hold is destroyed; the reset also drops this hold from the
    // registry, so a later scope on the window starts outermost.
    const bool close = Hold->asked();
    Hold.reset();
    if (!close || !Window)
        return;
    // Queued: the handler that held the line finishes first.
    QWidget *w = Window;
    QTimer::singleShot(0, w, [w] { w->close(); });
}

LineBusyScope::LineBusyScope(PageWindow &window, const std::vector<QWidget *> &pageControls,
                             std::function<void()> closeAsked)
    : Window(window), Hold(window.widget(), std::move(closeAsked)) {
    ++Window.LineBusy;
    std::vector<QWidget *> controls = Window.lineControls();
    controls.insert(controls.end(), pageControls.begin(), pageControls.end());
    for (QWidget *w : controls) {
        // A control listed twice would be saved the second time as already disabled.
        if (!w || std::any_of(Saved.begin(), Saved.end(), [w](const auto &s) { return s.first == w; }))
            continue;
        Saved.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
}

LineBusyScope::~LineBusyScope() {
    for (const auto &[w, enabled] : Saved)
        if (w)
            w->setEnabled(enabled);
    --Window.LineBusy;
}

} // namespace hvn
