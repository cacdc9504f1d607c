#pragma once
// What every page does with its panels described as data: binds each description to its poll slot and
// its writers, looks up controls by name (cached once polling has begun, when every part of the window
// exists), and registers its poll items on the window.
#include "panels/page_env.h"
#include "panels/panel_poll.h"
#include "panels/panel_writers.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

namespace hvn {

class PanelPage : public QObject {
    Q_OBJECT
public:
    explicit PanelPage(const PageEnv &env, QObject *parent = nullptr);
    ~PanelPage() override;

    // The poll item of a slot, or nullptr when the page has none there.
    PollItemFn item(PollSlot slot) const;
    // Every slot this page serves, in the order they were added.
    std::vector<PollSlot> servedSlots() const;
    // The description bound to each slot, in the same order (which labels each register block fills).
    std::vector<const PanelDescription *> descriptions() const;
    // Registers every item on the window (env.RegisterPollItem).
    void registerItems() const;
    // The control of that name below the page's root, or nullptr.
    QWidget *find(const QString &name) const;
    // The names the page's descriptions and writers use that no control below the root carries.
    QStringList missingNames() const;

protected:
    // Binds a description to a slot. before, when given, runs at every call of the item before the
    // description's own contract (the poll argument is handed on: mode, relay index, device type).
    void addItem(PollSlot slot, PanelDescription description,
                 std::function<void(std::int32_t arg)> before = nullptr);
    // Names used by hand-written code of the page, checked with the descriptions' names.
    void useNames(const QStringList &names);
    PanelContext context() const { return PanelContext{Env.Device, Env.Cache, Env.PressTarget}; }

    PageEnv Env;

private:
    struct Item {
        std::unique_ptr<BoundPanel> Panel;
        std::unique_ptr<PanelWriters> Writers;
        PollItemFn Fn;
    };
    void startPolling();

    std::vector<std::pair<PollSlot, std::unique_ptr<Item>>> Items;
    QStringList ExtraNames;
    mutable QHash<QString, QPointer<QWidget>> Found;
    bool Polling = false;
};

} // namespace hvn
