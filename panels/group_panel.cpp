#include "panels/group_panel.h"

#include <QPainter>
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
