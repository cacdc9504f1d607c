#pragma once
// A page that talks to the devices itself (Auto ID, upgrade) takes the line from the poll loop: the loop
// ends with the port kept open, and while one of the page's steps runs, every control that could reach
// the port is disabled and given back its state on every exit.
#include "layout/page_window.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hvn {

class CloseHold;

// Ends the poll loop at its next test, keeping the port open, and stops the logging timers.
void TakeLine(PageWindow &window);

// True when neither the poll loop nor a page's step holds the line.
bool LineFree(const PageWindow &window);

// The window's line controls and the page's own (load, start, delay, data log ...) are disabled for the
// life of the scope. A close of the window asked meanwhile waits: closeAsked runs at once (a run stops
// early), and the window closes once the outermost scope has handed the line back, after anything the
// step showed last was answered.
class LineBusyScope {
public:
    explicit LineBusyScope(PageWindow &window, const std::vector<QWidget *> &pageControls = {},
                           std::function<void()> closeAsked = {});
    ~LineBusyScope();
    LineBusyScope(const LineBusyScope &) = delete;
    LineBusyScope &operator=(const LineBusyScope &) = delete;

private:
    PageWindow &Window;
    std::vector<std::pair<QPointer<QWidget>, bool>> Saved;
    std::unique_ptr<CloseHold> Hold;
};

} // namespace hvn
