#pragma once
// Controls looked up by objectName below a root, as QObject::findChild<QWidget *> finds them, through one
// index per root: the first lookup walks the tree once, later ones are a hash look-up. A control built
// after the walk is found in the tree, and the index is made again with every control built since.
#include <QString>

class QWidget;

namespace hvn {

// The widget of that name below root (root itself excluded), or nullptr.
QWidget *FindNamed(QWidget *root, const QString &name);

} // namespace hvn
