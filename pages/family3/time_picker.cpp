/*
 * Scrollable hour and minute lists that act as spinners. Each SpinnerList is sized to show one
 * item and keeps the index of its top item in Top as the scroll bar moves. It holds that index
 * across Qt's relayouts. A TimePicker sets an hour list and a two-item minute list side by side
 * and turns their top indexes into one register word.
 */
#include "pages/family3/time_picker.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <algorithm>

namespace hvn {

namespace {

// The list is shorter than two 13-pixel items, so one item fills the view and the top item is the
// value.
constexpr int ListHeight = 20;
constexpr int ItemHeight = 13;
// The minute list's index times 30 gives the minutes: index 1, item "30", adds 30.
constexpr int MinuteStep = 30;

QStringList hourItems() {
    QStringList items;
    for (int h = 0; h < 24; ++h)
        items << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    return items;
}

} // namespace

SpinnerList::SpinnerList(const QString &name, const QStringList &items, QWidget *parent)
    : QListWidget(parent) {
    setObjectName(name);
    addItems(items);
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(0, ItemHeight));
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedSize(44, ListHeight);
    // Per item, the scroll position is the index of the top item.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { Top = v; });
}

void SpinnerList::showItem(int index) {
    // Out-of-range indexes are clamped: 30 on the 24-hour list shows 23, and an empty list gives
    // 0.
    Top = std::clamp(index, 0, std::max(0, count() - 1));
    verticalScrollBar()->setValue(Top);
}

void SpinnerList::updateGeometries() {
    const int top = Top;
    // The base relayout can move the scroll bar, and its valueChanged would then overwrite Top, so
    // the index is set aside first.
    QListWidget::updateGeometries();
    // The first layout sets the range after a showItem made before it.
    verticalScrollBar()->setValue(top);
    // Top is set again in case the range clamped setValue, so shown() keeps the index last chosen.
    Top = top;
}

TimePicker::TimePicker(const QString &hourName, const QString &minuteName, QWidget *parent)
    : QWidget(parent), Hours(new SpinnerList(hourName, hourItems(), this)),
      Minutes(new SpinnerList(minuteName, {QStringLiteral("00"), QStringLiteral("30")}, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(Hours);
    row->addWidget(Minutes);
}

std::uint16_t TimePicker::word() const {
    // Hours 07 with minute index 1 give 7 x 100 + 1 x 30 = 730.
    return static_cast<std::uint16_t>(Hours->shown() * 100 + Minutes->shown() * MinuteStep);
}

} // namespace hvn
