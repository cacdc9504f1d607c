#pragma once
// A page that talks to the devices itself (Auto ID, upgrade) takes the line from the poll loop: the loop
// ends with the port kept open, and while one of the page's steps runs, every control that could reach
// the port is disabled and given back its state on every exit. A close of the window asked while anything
// holds the line (such a step, a command of the runner, the ID scan) waits until it has ended.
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

// A close of the window asked during the scope waits: closeAsked runs at once (a run stops early), and
// the window closes once the outermost of the scopes held on it has ended, after anything the operation
// showed last was answered. Nothing of an earlier scope's close is left for a later one.
class CloseHoldScope {
public:
    explicit CloseHoldScope(QWidget *window, std::function<void()> closeAsked = {});
    ~CloseHoldScope();
    CloseHoldScope(const CloseHoldScope &) = delete;
    CloseHoldScope &operator=(const CloseHoldScope &) = delete;

private:
    QPointer<QWidget> Window;
    std::unique_ptr<CloseHold> Hold;
};

// The window's line controls and the page's own (load, start, delay, data log ...) are disabled for the
// life of the scope, and a close of the window waits as CloseHoldScope says.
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
    // Ends after the controls are given back: the close it may carry out comes last.
    CloseHoldScope Hold;
};

} // namespace hvn
