/*
 * Records a root's widgets in a map keyed by (mark, sequence) places, so objects() lists them in
 * that order. The constructor numbers the widgets that exist already, and an application-wide
 * filter numbers later ones. A hash from each object to its place keeps each widget recorded once
 * and drops it when the widget is destroyed.
 */
#include "panels/creation_order.h"

#include <QApplication>
#include <QChildEvent>
#include <QWidget>

namespace hvn {

CreationOrder::CreationOrder(QWidget *root, QObject *parent) : QObject(parent), Root(root) {
    for (QObject *o : Root->findChildren<QWidget *>())
        remember(o);
    // The filter sits on the application rather than the root, so ChildAdded is seen for every
    // descendant, including containers made later.
    qApp->installEventFilter(this);
}

CreationOrder::~CreationOrder() {
    qApp->removeEventFilter(this);
}

CreationOrder *CreationOrder::of(QWidget *window) {
    for (QObject *child : window->children())
        if (auto *order = qobject_cast<CreationOrder *>(child); order && order->Root == window)
            return order;
    return nullptr;
}

void CreationOrder::buildAt(Mark at, const std::function<void()> &build) {
    // Saving and restoring the outer insertion lets buildAt calls nest.
    const std::optional<Place> outer = std::exchange(Inserting, Place{at, 0});
    build();
    Inserting = outer;
}

QList<QObject *> CreationOrder::objects() const {
    QList<QObject *> list;
    // The map iterates in place order, and null pointers are skipped.
    for (const auto &[place, o] : Order)
        if (o)
            list.push_back(o.data());
    return list;
}

bool CreationOrder::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ChildAdded && watched->isWidgetType()) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        auto *parent = static_cast<QWidget *>(watched);
        if (child && child->isWidgetType() && (parent == Root || Root->isAncestorOf(parent))) {
            remember(child);
            // A widget built elsewhere and then put into the window brings what it holds.
            for (QObject *o : child->findChildren<QWidget *>())
                remember(o);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CreationOrder::remember(QObject *o) {
    if (PlaceOf.contains(o))
        return; // moved to another parent: it keeps its place
    // Example: inside buildAt(5), new widgets get (5,1) and (5,2), which sort after (5,0) and
    // before (6,0); outside it, Next counts up with sequence 0.
    const Place place = Inserting ? Place{Inserting->first, ++Inserting->second} : Place{Next++, 0};
    PlaceOf.insert(o, place);
    Order.emplace(place, o);
    // Widgets made and destroyed again and again (popups, dialogs) must not grow the record.
    connect(o, &QObject::destroyed, this, [this](QObject *gone) {
        const auto it = PlaceOf.find(gone);
        if (it == PlaceOf.end())
            return;
        Order.erase(it.value());
        PlaceOf.erase(it);
    });
}

} // namespace hvn
