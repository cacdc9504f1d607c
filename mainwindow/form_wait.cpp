/*
 * Shows a frameless tool window holding three stacked ring pictures, each drawn with a different
 * one of three arc segments in the bright colour, so that showing them in turn makes the bright
 * segment go round. The window is masked to the ring's opaque pixels instead of being made
 * translucent. A one-second timer, started in the constructor, advances WaitAnimationStep and
 * leaves one picture visible per tick, which shownPicture reads back. setWaitText puts an optional
 * centred line inside the ring and widens the mask to take it in.
 */
#include "mainwindow/form_wait.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTimer>

namespace hvn {

namespace {
// An hourglass-like ring with one bright segment; each picture moves the segment on.
QPixmap waitPicture(int step) {
    QPixmap pm(257, 265);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        p.setPen(
            QPen(i == step ? QColor(30, 110, 230) : QColor(190, 205, 230), 22, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: segment i starts at 90 − 120·i degrees and sweeps
        // 100 degrees clockwise, so the segments start at 90, −30 and −150 with 20-degree gaps;
        // step 1 paints the one starting at −30 bright.
        p.drawArc(QRect(40, 44, 177, 177), (90 - i * 120) * 16, -100 * 16);
    }
    return pm;
}

// Where a picture is painted. The window is cut to it: a translucent window needs a compositor, and
// without one (a plain X server) its clear parts show black over the values.
QRegion pictureShape(const QPixmap &picture, const QPoint &at) {
    const QImage alpha = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    QBitmap shape = QBitmap::fromImage(alpha.createAlphaMask(), Qt::MonoOnly);
    return QRegion(shape).translated(at);
}
} // namespace

TForm_wait::TForm_wait(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form_wait"));
    setFixedSize(300, 306);
    setAutoFillBackground(true);
    const QPoint at(20, 20);
    QLabel **images[3] = {&Image_Wait1, &Image_Wait2, &Image_Wait3};
    for (int i = 0; i < 3; ++i) {
        QLabel *l = new QLabel(this);
        l->setObjectName(QStringLiteral("Image_Wait%1").arg(i + 1));
        l->setGeometry(QRect(at, QSize(257, 265)));
        l->setPixmap(waitPicture(i));
        *images[i] = l;
    }
    Label_WaitText = new QLabel(this);
    Label_WaitText->setObjectName(QStringLiteral("Label_WaitText"));
    Label_WaitText->setTextFormat(Qt::PlainText);
    Label_WaitText->setAlignment(Qt::AlignCenter);
    Label_WaitText->setGeometry(QRect(at + QPoint(58, 117), QSize(140, 30)));
    Label_WaitText->hide();
    // The three pictures share one outline.
    setMask(pictureShape(Image_Wait1->pixmap(), at));
    Timer_Wait = new QTimer(this);
    Timer_Wait->setObjectName(QStringLiteral("Timer_Wait"));
    Timer_Wait->setInterval(1000);
    connect(Timer_Wait, &QTimer::timeout, this, &TForm_wait::Timer_WaitTimer);
    // Only Image_Wait1 shows at first; the first tick finds step 0 and keeps it, so Image_Wait2
    // first appears on the second tick.
    Image_Wait2->hide();
    Image_Wait3->hide();
    Timer_Wait->start();
}

void TForm_wait::setWaitText(const QString &text) {
    Label_WaitText->setText(text);
    Label_WaitText->setVisible(!text.isEmpty());
    const QRegion ring = pictureShape(Image_Wait1->pixmap(), Image_Wait1->pos());
    setMask(text.isEmpty() ? ring : ring.united(Label_WaitText->geometry()));
}

void TForm_wait::Timer_WaitTimer() {
    const int shown = WaitAnimationStep % 3;
    Image_Wait1->setVisible(shown == 0);
    Image_Wait2->setVisible(shown == 1);
    Image_Wait3->setVisible(shown == 2);
    ++WaitAnimationStep;
}

int TForm_wait::shownPicture() const {
    if (!Image_Wait1->isHidden())
        return 0;
    return Image_Wait2->isHidden() ? 2 : 1;
}

} // namespace hvn
