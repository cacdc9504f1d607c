#include "layout/port_takeover.h"

#include <QTimer>
#include <QWidget>

namespace hvn {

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

LineBusyScope::LineBusyScope(PageWindow &window) : Window(window) {
    ++Window.LineBusy;
    for (QWidget *w : Window.lineControls()) {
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
}

} // namespace hvn
