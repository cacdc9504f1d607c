#pragma once
// Whether a control shows its text whole in the room it was given: the checks of the window tests that
// look for cut captions, titles, choices and pictures. Only for test programs that link the main window.
#include "panels/group_panel.h"
#include "panels/reactive_sign.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace hvn::test {

inline bool shownWithin(const QWidget *w, const QWidget *panel) {
    for (const QWidget *p = w; p && p != panel; p = p->parentWidget())
        if (p->isHidden())
            return false;
    return true;
}

inline QString where(const QWidget *w, const QWidget *panel) {
    const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// The controls of a panel: its own children and those of the boxes and the scrolling body in it, not the
// parts a control is made of (a combo box's frame, a list's viewport).
inline QList<QWidget *> controlsOf(const QWidget *panel) {
    QList<QWidget *> out;
    for (QWidget *w : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || !shownWithin(w, panel))
            continue;
        out << w;
        if (qobject_cast<QGroupBox *>(w))
            out << controlsOf(w);
        // The window a scrolling body shows through: the body has the window's width.
        else if (auto *body = w->findChild<hvn::ScrollBody *>(QString(), Qt::FindDirectChildrenOnly))
            out << controlsOf(body);
    }
    return out;
}

// What a control must stand inside to be seen: its panel, or the scrolling body in the panel that holds
// it, which the panel scrolls into view.
inline const QWidget *roomOf(const QWidget *w, const QWidget *panel) {
    for (const QWidget *p = w->parentWidget(); p && p != panel; p = p->parentWidget())
        if (qobject_cast<const hvn::ScrollBody *>(p))
            return p;
    return panel;
}

inline QString textOf(const QWidget *w) {
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->pixmap().isNull() ? l->text() : QString();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return {};
}

// The room a combo box needs to show its widest item whole in the field its style draws the item in.
inline QSize comboNeeds(const QComboBox *combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm = combo->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    return {combo->width() + widest - field.width(), combo->height() + fm.height() - field.height()};
}

// A button's text as shown: "&&" is one ampersand, a lone one marks the shortcut and is not drawn.
inline QString shownButtonText(const QString &text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// What a control needs to show its text whole, or an empty size when it shows no text.
inline QSize textNeeds(const QWidget *w) {
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return comboNeeds(combo);
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        const QSize hint = l->sizeHint();
        if (!l->wordWrap())
            return hint;
        // A wrapping caption needs its unbreakable parts on one line and all its lines in its height.
        const QRect room = l->contentsRect();
        const QRect wrapped =
            l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, l->text());
        return {l->width() - room.width() + wrapped.width(), l->height() - room.height() + wrapped.height()};
    }
    // A push button's text within its bevel (the style's least button width is not the text's need).
    if (const auto *b = qobject_cast<const QPushButton *>(w)) {
        if (b->text().isEmpty())
            return {};
        const int bevel = 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 2;
        return {b->fontMetrics().horizontalAdvance(shownButtonText(b->text())) + bevel,
                b->fontMetrics().height() + bevel};
    }
    if (qobject_cast<const QAbstractButton *>(w))
        return textOf(w).isEmpty() ? QSize() : w->sizeHint();
    if (const auto *box = qobject_cast<const QGroupBox *>(w)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        const QRect label =
            box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        return {label.right() + 1, label.bottom() + 1};
    }
    // An edit's text stands inside its frame; the margins around it may give way.
    if (qobject_cast<const QLineEdit *>(w))
        return {0, w->fontMetrics().height() +
                       2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w)};
    return {};
}

// A one-item selector shows its top item whole and nothing of the other items.
inline QStringList selectorCut(const hvn::IndCapSelector *list, const QString &name) {
    QStringList cut;
    const QRect view = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        const QRect item = list->visualItemRect(list->item(i));
        const int textWidth = list->fontMetrics().horizontalAdvance(list->item(i)->text());
        if (i == list->topIndex() && (!view.contains(item) || item.width() < textWidth))
            cut << QStringLiteral("%1: %2 shows its choice \"%3\" cut")
                       .arg(name, list->objectName(), list->item(i)->text());
        if (i != list->topIndex() && view.intersects(item))
            cut << QStringLiteral("%1: %2 shows \"%3\" beside its choice")
                       .arg(name, list->objectName(), list->item(i)->text());
    }
    return cut;
}

// What is cut, hidden by a neighbour or too small in one panel, one line each.
inline QStringList cutParts(const hvn::GroupPanel *panel, int windowFontPixels) {
    QStringList cut;
    const QString name = panel->objectName();
    QFont bold = panel->font();
    bold.setBold(true);
    const int titleRoom = panel->width() - 1 - 6;
    if (QFontMetrics(bold).horizontalAdvance(panel->caption()) > titleRoom)
        cut << QStringLiteral("%1: title \"%2\" wider than %3").arg(name, panel->caption()).arg(titleRoom);
    const QList<QWidget *> controls = controlsOf(panel);
    for (const QWidget *w : controls) {
        const QWidget *room = roomOf(w, panel);
        const QRect r(w->mapTo(room, QPoint(0, 0)), w->size());
        if (!w->parentWidget()->rect().contains(w->geometry()) || !room->rect().contains(r))
            cut << QStringLiteral("%1: %2 outside %3x%4")
                       .arg(name, where(w, panel))
                       .arg(panel->width())
                       .arg(panel->height());
        const QSize needs = textNeeds(w);
        if (needs.width() > w->width() || needs.height() > w->height())
            cut << QStringLiteral("%1: %2 \"%3\" needs %4x%5")
                       .arg(name, where(w, panel), textOf(w))
                       .arg(needs.width())
                       .arg(needs.height());
        if (const auto *list = qobject_cast<const hvn::IndCapSelector *>(w))
            cut << selectorCut(list, name);
        if (QFontInfo(w->font()).pixelSize() < windowFontPixels)
            cut << QStringLiteral("%1: %2 font of %3 pixels")
                       .arg(name, where(w, panel))
                       .arg(QFontInfo(w->font()).pixelSize());
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (controls[i]->parentWidget() == controls[j]->parentWidget() &&
                controls[i]->geometry().intersects(controls[j]->geometry()))
                cut << QStringLiteral("%1: %2 overlaps %3")
                           .arg(name, where(controls[i], panel), where(controls[j], panel));
    return cut;
}

// Text drawn into a picture runs past its face when light text pixels stand in the picture's outer
// columns: a word wider than the picture is cut at both sides.
inline bool pictureTextCut(const QPixmap &picture) {
    constexpr int Edge = 3;
    const QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (x >= Edge && x < img.width() - Edge)
                continue;
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0 && std::min({c.red(), c.green(), c.blue()}) >= 200)
                return true;
        }
    return false;
}

} // namespace hvn::test
