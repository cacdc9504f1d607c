#include "layout/port_takeover.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace hvn {

// Takes the window's close while a step holds the line. Scopes inside another let the close go on to the
// outer one's hold, which keeps it.
class CloseHold : public QObject {
public:
    CloseHold(QWidget *window, std::function<void()> asked, bool outermost)
        : Asked(std::move(asked)), Outermost(outermost) {
        window->installEventFilter(this);
    }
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

LineBusyScope::LineBusyScope(PageWindow &window, const std::vector<QWidget *> &pageControls,
                             std::function<void()> closeAsked)
    : Window(window),
      Hold(std::make_unique<CloseHold>(window.widget(), std::move(closeAsked), window.LineBusy == 0)) {
    ++Window.LineBusy;
    std::vector<QWidget *> controls = Window.lineControls();
    controls.insert(controls.end(), pageControls.begin(), pageControls.end());
    for (QWidget *w : controls) {
        if (!w)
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
    const bool close = Hold->asked();
    Hold.reset();
    if (!close)
        return;
    // Queued: the page's handler that held the line finishes first.
    QWidget *w = Window.widget();
    QTimer::singleShot(0, w, [w] { w->close(); });
}

} // namespace hvn
