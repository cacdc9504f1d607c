#pragma once
// What of a page's controls the window shows: the value controls and buttons a user acts on, the scroll
// areas around each (a panel's scrolling body, the page, the top strip) and how much of a control they show.
#include "mainwindow/autoid/autoid_page.h"
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "tests/mainwindow/design_mode_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <vector>

namespace hvn::test {

inline bool takesKeys(const QWidget *w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// An edit the user types into: not a part of a combo or spin box, not read-only.
inline bool isEdit(const QWidget *w) {
    const auto *edit = qobject_cast<const QLineEdit *>(w);
    if (!edit || edit->isReadOnly())
        return false;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p))
            return false;
    return true;
}

// A value control or button: combo box, one-row list, edit, radio, check box or push button.
inline bool isCase(const QWidget *w) {
    return takesKeys(w) && (qobject_cast<const QComboBox *>(w) || isOneRowList(w) || isEdit(w) ||
                            qobject_cast<const QAbstractButton *>(w));
}

inline QString nameOf(const QWidget *w) {
    if (!w)
        return QStringLiteral("nothing");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

inline QString shownValue(const QWidget *w) {
    // An editable combo's value is its text, whichever item matches it: the focus leaving it picks the item.
    if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable())
        return QStringLiteral("\"%1\"").arg(combo->currentText());
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return QStringLiteral("%1 \"%2\"").arg(combo->currentIndex()).arg(combo->currentText());
    if (const auto *list = qobject_cast<const QAbstractItemView *>(w))
        return QStringLiteral("\"%1\" at the top").arg(list->indexAt(QPoint(1, 1)).data().toString());
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return QStringLiteral("\"%1\"").arg(edit->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("not checked");
    return {};
}

// The part of w the window shows, in the window's coordinates; empty when none.
inline QRect seenPart(const QWidget *w) {
    QRect r = w->rect();
    for (; !w->isWindow(); w = w->parentWidget())
        r = r.translated(w->pos()) & w->parentWidget()->rect();
    return r;
}

// A scroll area around a control: the window its content shows through, and its bars.
struct Area {
    QWidget *View;
    QScrollBar *Vertical;
    QScrollBar *Horizontal;
};

// Innermost first: a panel's scrolling body, then the page (or the top strip).
inline std::vector<Area> areasAround(const QWidget *w) {
    std::vector<Area> areas;
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (const auto *body = qobject_cast<const ScrollBody *>(p)) {
            auto *panel = static_cast<GroupPanel *>(body->parentWidget()->parentWidget());
            areas.push_back({body->parentWidget(), panel->scrollBar(), nullptr});
        } else if (const auto *area = qobject_cast<const QScrollArea *>(p);
                   area && area->widget() && area->widget()->isAncestorOf(w)) {
            QScrollBar *v = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? nullptr
                                                                                      : area->verticalScrollBar();
            areas.push_back({area->viewport(), v, area->horizontalScrollBar()});
        }
    }
    return areas;
}

// Where the bars of the scroll areas around w stand, innermost first.
inline std::vector<int> barValues(const QWidget *w) {
    std::vector<int> values;
    for (const Area &a : areasAround(w))
        for (const QScrollBar *bar : {a.Vertical, a.Horizontal})
            values.push_back(bar ? bar->value() : 0);
    return values;
}

// The span [start, start + length) shows in a window of the given size: whole, or from its start when
// it is longer.
inline bool spanShown(int start, int length, int window) {
    return start >= 0 && (length <= window ? start + length <= window : start < window);
}

// Shown whole in every scroll area around it.
inline bool wholeInView(const QWidget *w) {
    if (!w->isVisible())
        return false;
    for (const Area &a : areasAround(w)) {
        const QRect r(w->mapTo(a.View, QPoint(0, 0)), w->size());
        if (!spanShown(r.left(), r.width(), a.View->width()) ||
            !spanShown(r.top(), r.height(), a.View->height()))
            return false;
    }
    return true;
}

inline bool outOfView(const QWidget *w) {
    return !w->isVisible() || seenPart(w).isEmpty();
}

// The page, and the body around the control, scrolled so that it stands in the middle of each.
inline void centre(QWidget *control) {
    for (const Area &a : areasAround(control))
        for (QScrollBar *bar : {a.Vertical, a.Horizontal}) {
            if (!bar)
                continue;
            const bool vertical = bar->orientation() == Qt::Vertical;
            const QPoint at = control->mapTo(a.View, control->rect().center());
            const int off = vertical ? at.y() - a.View->height() / 2 : at.x() - a.View->width() / 2;
            bar->setValue(bar->value() + off);
        }
}

// The page of the window by its tab's caption, or the Auto ID page.
inline void showPage(TForm_Main &form, const char *caption) {
    if (QLatin1String(caption) == QLatin1String("Auto ID")) {
        form.findChild<AutoIdPage *>()->Image_AutoIDClick();
    } else {
        QTabWidget *pages = form.PageControl;
        int k = 0;
        while (k < pages->count() && pages->tabText(k) != QLatin1String(caption))
            ++k;
        ASSERT_LT(k, pages->count()) << caption;
        pages->setCurrentIndex(k);
    }
    QApplication::processEvents();
}

} // namespace hvn::test
