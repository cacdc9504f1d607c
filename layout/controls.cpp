/*
 * Reaches controls by object name below a root widget with findChild. Captions map to a label's or
 * button's text, a group box's title or a GroupPanel's caption, while width and visibility apply
 * to any widget.
 */
#include "layout/controls.h"

#include "panels/group_panel.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

namespace hvn {

void SetControlCaption(QWidget *root, const QString &name, const QString &text) {
    QWidget *w = root->findChild<QWidget *>(name);
    // A missing name gives a null pointer, which every cast passes through, so nothing is set and
    // no error is raised.
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(w))
        box->setTitle(text);
    else if (auto *panel = qobject_cast<GroupPanel *>(w))
        panel->setCaption(text);
}

QString ControlCaption(QWidget *root, const QString &name) {
    QWidget *w = root->findChild<QWidget *>(name);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    if (auto *panel = qobject_cast<GroupPanel *>(w))
        return panel->caption();
    // An empty result can mean a missing name, a widget of none of these types or an empty
    // caption.
    return QString();
}

void SetControlWidth(QWidget *root, const QString &name, int width) {
    // Only the width changes; the current height is kept.
    if (QWidget *w = root->findChild<QWidget *>(name))
        w->resize(width, w->height());
}

void SetControlShown(QWidget *root, const QString &name, bool shown) {
    if (QWidget *w = root->findChild<QWidget *>(name))
        w->setVisible(shown);
}

} // namespace hvn
