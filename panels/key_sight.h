#pragma once
// A key acts only on a control the user sees whole. The focus a click gave stays when the wheel, a scroll
// bar or a layout change takes the control out of view, and Qt hands the focus back to a page's last
// control even where the layout shown now hides it: the next key would then choose a value or press a
// button out of sight. Such a key changes nothing; a key that scrolls scrolls what lies around the control
// instead, as it would with no control focused. An edit (an editable combo box too) shown in part is shown
// whole by the first key typed into it, which it then takes. Tab, Shift+Tab, the page keys and F11 (the
// window folds its header bar, whatever has the focus) pass as ever.
//
// A focused control that becomes hidden gives the focus to its page.
//
// A bar folded to a sliver (the header bar, the left panel) shows nothing of what stands in it, whatever
// pixels of it the sliver leaves: keys on it, and shortcuts bound to it, act on nothing, no key shows it
// whole, and the Tab walk passes it. Only the window's own fold keys and labels open the bar again.
#include <QObject>
#include <QPointer>
#include <Qt>
#include <utility>
#include <vector>

class QWidget;

namespace hvn {

class KeySight : public QObject {
public:
    // Watches the application's key, focus and hide events for the widgets below window, so a control
    // made later is held too; owned by window.
    explicit KeySight(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *Window;
};

// Marks bar folded or open again.
void SetFolded(QWidget *bar, bool folded);

// Held while the window walks the focus by Tab or Shift+Tab: the controls of its folded bars take no Tab
// focus meanwhile, so the walk goes past them as past hidden ones.
class FoldedBarsPassed {
public:
    explicit FoldedBarsPassed(QWidget *window);
    ~FoldedBarsPassed();
    FoldedBarsPassed(const FoldedBarsPassed &) = delete;
    FoldedBarsPassed &operator=(const FoldedBarsPassed &) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> Held;
};

} // namespace hvn
