#include "panels/name_index.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace hvn {

namespace {

using Index = QHash<QString, QPointer<QWidget>>;

// In findChild's order: a parent's own children first, then each child's tree in turn; the first widget
// of a name wins, as findChild returns it.
void collect(const QObject *parent, Index &index) {
    const QObjectList &children = parent->children();
    for (QObject *o : children) {
        if (!o->isWidgetType())
            continue;
        const QString name = o->objectName();
        if (!name.isEmpty() && !index.contains(name))
            index.insert(name, static_cast<QWidget *>(o));
    }
    for (QObject *o : children)
        collect(o, index);
}

QHash<const QObject *, Index> &indexes() {
    static QHash<const QObject *, Index> all;
    return all;
}

Index &indexOf(QWidget *root) {
    QHash<const QObject *, Index> &all = indexes();
    auto it = all.find(root);
    if (it != all.end())
        return *it;
    it = all.insert(root, Index());
    collect(root, *it);
    QObject::connect(root, &QObject::destroyed, [root] { indexes().remove(root); });
    return *it;
}

} // namespace

QWidget *FindNamed(QWidget *root, const QString &name) {
    if (!root || name.isEmpty())
        return nullptr;
    Index &index = indexOf(root);
    const auto it = index.constFind(name);
    // Still of that name and still below the root: neither renamed nor moved since.
    if (it != index.constEnd() && *it && (*it)->objectName() == name && root->isAncestorOf(*it))
        return *it;
    // Not there when the index was made: the tree has grown since (a part of the window built later), so
    // its other new controls are indexed at once. A name that is nowhere costs this one walk, as before.
    QWidget *w = root->findChild<QWidget *>(name);
    if (w) {
        index.clear();
        collect(root, index);
    }
    return w;
}

} // namespace hvn
