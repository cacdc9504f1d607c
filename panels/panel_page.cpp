/*
 * Binds each panel description to a poll slot, pairing a BoundPanel that reads into the panel with
 * PanelWriters that queue its controls' writes, both working below the window root. Each item's
 * poll function switches the page into polling, runs the optional before hook with the poll
 * argument, then polls. Entering polling binds writers to controls built later, and from then on
 * find caches lookups by name. missingNames checks the descriptions' names and the page's own
 * names against the root.
 */
#include "panels/panel_page.h"

#include "panels/name_index.h"

#include <QWidget>

namespace hvn {

PanelPage::PanelPage(const PageEnv &env, QObject *parent) : QObject(parent), Env(env) {}

PanelPage::~PanelPage() = default;

QWidget *PanelPage::find(const QString &name) const {
    if (!Env.Root || name.isEmpty())
        return nullptr;
    // Before polling, nothing is cached, since later parts of the window may not exist yet.
    // Afterwards, a name found or missed once is answered from Found, and a destroyed widget reads
    // as null through its QPointer.
    if (Polling) {
        const auto it = Found.constFind(name);
        if (it != Found.constEnd())
            return it->data();
    }
    QWidget *w = FindNamed(Env.Root, name);
    if (Polling)
        Found.insert(name, w);
    return w;
}

void PanelPage::addItem(PollSlot slot, PanelDescription description,
                        std::function<void(std::int32_t)> before) {
    auto item = std::make_unique<Item>();
    // Built before the description is moved into the BoundPanel, because it reads
    // description.Writers.
    item->Writers = std::make_unique<PanelWriters>(description.Writers, Env.Root, *Env.Bus, context(), this);
    item->Panel = std::make_unique<BoundPanel>(std::move(description), Env.Root, context());
    BoundPanel *bound = item->Panel.get();
    // Item sits behind a unique_ptr, so bound keeps its address when Items grows.
    item->Fn = [this, bound, before](Modbus &bus, std::uint8_t stop, std::int32_t arg) {
        startPolling();
        if (before)
            before(arg);
        return bound->poll(bus, stop);
    };
    Items.emplace_back(slot, std::move(item));
}

void PanelPage::useNames(const QStringList &names) {
    ExtraNames << names;
}

void PanelPage::startPolling() {
    if (Polling)
        return;
    Polling = true;
    // Parts of the window built after this page may hold controls that write through it.
    for (auto &entry : Items)
        entry.second->Writers->bindMissing();
}

PollItemFn PanelPage::item(PollSlot slot) const {
    for (const auto &[s, it] : Items)
        if (s == slot)
            return it->Fn;
    return nullptr;
}

std::vector<PollSlot> PanelPage::servedSlots() const {
    std::vector<PollSlot> v;
    for (const auto &entry : Items)
        v.push_back(entry.first);
    return v;
}

std::vector<const PanelDescription *> PanelPage::descriptions() const {
    std::vector<const PanelDescription *> v;
    for (const auto &entry : Items)
        v.push_back(&entry.second->Panel->description());
    return v;
}

void PanelPage::registerItems() const {
    if (!Env.RegisterPollItem)
        return;
    for (const auto &[slot, it] : Items)
        Env.RegisterPollItem(slot, it->Fn);
}

QStringList PanelPage::missingNames() const {
    QStringList names = ExtraNames;
    for (const auto &entry : Items)
        names << DescriptionNames(entry.second->Panel->description());
    QStringList missing;
    // Each missing name is listed once; empty names are skipped.
    for (const QString &name : names)
        if (!name.isEmpty() && !missing.contains(name) && !FindNamed(Env.Root, name))
            missing << name;
    return missing;
}

} // namespace hvn
