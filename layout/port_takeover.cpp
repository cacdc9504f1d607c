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

LineBusyScope::LineBusyScope(PageWindow &window, const std::vector<QWidget *> &pageControls)
    : Window(window) {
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
}

} // namespace hvn
