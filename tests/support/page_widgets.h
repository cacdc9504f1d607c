#pragma once
// What a page test reads of the widgets below a root, by object name: a label's text and value colour,
// whether a button is checked. A label that is not there reads as such, so a failure names it.
#include "panels/value_label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

namespace hvn::test {

class PageWidgets {
public:
    explicit PageWidgets(const QObject *root) : Root(root) {}

    QString text(const QString &name) const {
        const auto *l = Root->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<no label %1>").arg(name);
    }
    ValueColour colour(const QString &name) const { return GetValueColour(Root->findChild<QLabel *>(name)); }
    bool checked(const QString &button) const {
        const auto *b = Root->findChild<QAbstractButton *>(button);
        return b && b->isChecked();
    }
    template <class W = QWidget> W *widget(const QString &name) const { return Root->findChild<W *>(name); }

private:
    const QObject *Root;
};

} // namespace hvn::test
