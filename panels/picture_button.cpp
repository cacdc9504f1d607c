/*
 * A label that works as a button: a left press followed by a left release inside it emits clicked,
 * and while the pointer is over it a brightened copy of its picture shows. setPicture builds that
 * copy once, enter and leave flip Highlighted, and showPicture repaints whichever copy matches it.
 */
#include "panels/picture_button.h"

#include <QImage>
#include <QMouseEvent>

namespace hvn {

PictureButton::PictureButton(const QString &name, const QString &hint, QWidget *parent) : QLabel(parent) {
    setObjectName(name);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void PictureButton::setPicture(const QPixmap &normal) {
    Normal = normal;
    QImage img = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    // Only pixels with some opacity are lightened, by 35 %, so transparent parts stay transparent.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0)
                img.setPixelColor(x, y, c.lighter(135));
        }
    Bright = QPixmap::fromImage(img);
    showPicture();
}

void PictureButton::showPicture() {
    setPixmap(Highlighted ? Bright : Normal);
}

void PictureButton::mousePressEvent(QMouseEvent *event) {
    // Release checks this, so a press with another button, or one made elsewhere, never counts as
    // a click.
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the label's rect after pressing inside it cancels the click.
    const bool click =
        Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void PictureButton::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    Highlighted = true;
    if (!Bright.isNull())
        setPixmap(Bright);
    emit entered();
}

void PictureButton::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    Highlighted = false;
    if (!Normal.isNull())
        setPixmap(Normal);
    emit left();
}

} // namespace hvn
