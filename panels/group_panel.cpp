#include "panels/group_panel.h"

#include "panels/focus_follow.h"

#include <QApplication>
#include <QChildEvent>
#include <QLayout>
#include <QPainter>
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
    fitBody();
    return Body;
}

void GroupPanel::showInBody(const QRect &r) {
    // Body row y shows at window row y - TitleHeight - value.
    Bar->setValue(ScrollValueShowing(Bar->value(), r.top() - TitleHeight, r.height(), View->height()));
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
