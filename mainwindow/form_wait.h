#pragma once
// The wait window shown without blocking around long commands: three pictures shown in turn, one a second.
#include <QWidget>

class QLabel;
class QTimer;

namespace hvn {

class TForm_wait : public QWidget {
    Q_OBJECT
public:
    explicit TForm_wait(QWidget *parent = nullptr);

    // Which picture shows: 0, 1 or 2 (Image_Wait1 to Image_Wait3).
    int shownPicture() const;
    // A line of progress inside the ring ("day 3 of 32"); empty hides it.
    void setWaitText(const QString &text);
    // One tick of the animation timer (every 1000 ms, running whether the window shows or not).
    void Timer_WaitTimer();

    QLabel *Image_Wait1;
    QLabel *Image_Wait2;
    QLabel *Image_Wait3;
    QLabel *Label_WaitText;
    QTimer *Timer_Wait;
    int WaitAnimationStep = 0;
};

} // namespace hvn
