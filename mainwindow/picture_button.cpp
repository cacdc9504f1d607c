/*
 * A label that works as a picture button: a left press followed by a left release inside its
 * rectangle emits clicked, and the pointer entering or leaving emits entered or left after the
 * base handling.
 */
#include "mainwindow/picture_button.h"

#include <QMouseEvent>

namespace hvn {

PictureButton::PictureButton(const QString &name, const QString &hint, QWidget *parent) : QLabel(parent) {
    setObjectName(name);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void PictureButton::mousePressEvent(QMouseEvent *event) {
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event) {
    // A press with another button clears Pressed, so dragging off the label or mixing buttons
    // yields no click.
    const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void PictureButton::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    emit entered();
}

void PictureButton::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    emit left();
}

} // namespace hvn
