#pragma once
// A toolbar picture that acts on a click and tells when the mouse enters or leaves it.
#include <QLabel>
#include <QPixmap>

namespace hvn {

class PictureButton : public QLabel {
    Q_OBJECT
public:
    PictureButton(const QString &name, const QString &hint, QWidget *parent = nullptr);
    // The picture; while the mouse is over it a highlighted form shows.
    void setPicture(const QPixmap &normal);
    // Shows the picture again over whatever was painted on the button since, as the pointer stands.
    void showPicture();
    bool highlighted() const { return Highlighted; }

signals:
    void clicked();
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool Pressed = false;
    bool Highlighted = false;
    QPixmap Normal;
    QPixmap Bright;
};

} // namespace hvn
