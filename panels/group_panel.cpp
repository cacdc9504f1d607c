#include "panels/group_panel.h"

#include <QApplication>
#include <QChildEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace hvn {

GroupPanel::GroupPanel(const QString &name, const QString &caption, int tag, int width, QWidget *parent)
    : QFrame(parent), Tag(tag), Caption(caption) {
    setObjectName(name);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    resize(width, tag);
}

void GroupPanel::setCaption(const QString &c) {
    Caption = c;
    update();
}

void GroupPanel::setVisible(bool visible) {
    if (visible && BeforeFirstShow)
        std::exchange(BeforeFirstShow, nullptr)();
    QFrame::setVisible(visible);
}

QWidget *GroupPanel::scrollBody() {
    if (Body)
        return Body;
    View = new QWidget(this);
    Body = new ScrollBody(View);
    Bar = new QScrollBar(Qt::Vertical, this);
    Bar->setSingleStep(20);
    connect(Bar, &QScrollBar::valueChanged, this, [this](int v) { Body->move(0, -TitleHeight - v); });
    Body->installEventFilter(this);
    // Tab reaches controls the body has scrolled out of its window; a key must never go to one unseen.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { showFocused(now); });
    fitBody();
    return Body;
}

void GroupPanel::showFocused(QWidget *focused) {
    if (!focused || !Body->isAncestorOf(focused))
        return;
    const QRect r(focused->mapTo(Body, QPoint(0, 0)), focused->size());
    // Body row y shows at panel row y - value, the window spans the rows below the title strip; the
    // control's top wins when it is taller than the window.
    int value = std::max(Bar->value(), r.bottom() + 1 - TitleHeight - View->height());
    value = std::min(value, r.top() - TitleHeight);
    Bar->setValue(value);
    // The page follows the focus only as far as an edit's cursor; the whole control must show.
    for (QWidget *p = parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto *page = qobject_cast<QScrollArea *>(p);
        if (!page || !page->widget() || !page->widget()->isAncestorOf(this))
            continue;
        constexpr int Margin = 4;
        const QRect shown(focused->mapTo(page->widget(), QPoint(0, 0)), focused->size());
        page->ensureVisible(shown.right(), shown.bottom(), Margin, Margin);
        page->ensureVisible(shown.left(), shown.top(), Margin, Margin);
        return;
    }
}

// The lowest pixel row the body's shown content needs, in the body's (the panel's) coordinates.
int GroupPanel::contentBottom() const {
    constexpr int Margin = 4;
    int bottom = 0;
    if (const QLayout *l = Body->layout()) {
        bottom = std::max(l->totalMinimumSize().height(), l->totalSizeHint().height());
        if (l->hasHeightForWidth())
            bottom = std::max(bottom, l->totalHeightForWidth(Body->width()));
    }
    for (const QWidget *w : Body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1 + Margin);
    return bottom;
}

void GroupPanel::fitBody() {
    if (!Body || Fitting)
        return;
    Fitting = true;
    // The bar's room is kept whether it shows or not, so the content's width does not hang on its height;
    // narrow, since the panels were laid out for their width without one.
    constexpr int barWidth = 9;
    const int bodyWidth = std::max(0, width() - frameWidth() - barWidth);
    const int shownBottom = height() - frameWidth();
    const int viewHeight = std::max(0, shownBottom - TitleHeight);
    View->setGeometry(0, TitleHeight, bodyWidth, viewHeight);
    Bar->setGeometry(bodyWidth, TitleHeight, barWidth, viewHeight);
    Body->resize(bodyWidth, Body->height());
    const int content = contentBottom();
    // Never laid out lower than the expanded height, not even while the panel stands collapsed.
    Body->resize(bodyWidth, std::max({content, shownBottom, Tag - frameWidth()}));
    Bar->setPageStep(std::max(1, viewHeight));
    Bar->setRange(0, std::max(0, content - shownBottom));
    Bar->setVisible(Bar->maximum() > 0);
    Body->move(0, -TitleHeight - Bar->value());
    Fitting = false;
}

void GroupPanel::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    fitBody();
}

void GroupPanel::wheelEvent(QWheelEvent *event) {
    if (!Bar || Bar->isHidden()) {
        QFrame::wheelEvent(event);
        return;
    }
    // At either end the bar leaves the wheel to the page around the panel.
    QCoreApplication::sendEvent(Bar, event);
}

bool GroupPanel::eventFilter(QObject *watched, QEvent *event) {
    // The body moves and grows only here; its controls tell when the content may have changed.
    if (watched == Body) {
        auto *added =
            event->type() == QEvent::ChildAdded ? static_cast<QChildEvent *>(event)->child() : nullptr;
        if (added && added->isWidgetType())
            added->installEventFilter(this);
        // Laid out while hidden, the body may keep the layout of an old size: lay it out anew once shown.
        if (event->type() == QEvent::Show && Body->layout()) {
            Body->layout()->invalidate();
            Body->layout()->activate();
        }
        return QFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        fitBody();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void GroupPanel::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    // Light blue at the top, darker below; one line per pixel row as the window always drew it.
    const int w = width() - 1;
    for (int j = 0; j < TitleHeight; ++j) {
        p.setPen(QColor((200 - 2 * j) & 0xFF, (250 - 2 * j) & 0xFF, 255));
        p.drawLine(0, j, w, j);
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(6, 0, w - 6, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               Caption);
}

} // namespace hvn
