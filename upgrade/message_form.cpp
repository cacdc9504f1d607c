/*
 * Builds a fixed-size result dialog with large centred plain-text labels over a stretched image
 * label, a log-path line and a Close button, and switches its texts, colours and second-line size
 * for each upgrade outcome. The constructor lays out the widgets and starts with the completed
 * texts in green. ShowUpgradeResult relabels through look, centres the dialog on the main window
 * when there is one, and then either runs it with exec or shows it without blocking, depending on
 * Modal. Close ends the dialog with result 7.
 */
#include "upgrade/message_form.h"

#include <QLabel>
#include <QPushButton>

namespace hvn {

namespace {

constexpr int ClientWidth = 536;
constexpr int ClientHeight = 216;
constexpr int CloseResult = 7;
constexpr int CompletedPoints = 28;
constexpr int UncertainPoints = 10;

// Each big label is a 480 by 45 box at the given top, centred, wrapping, in bold Tahoma at 37
// pixels. Plain text format keeps device or file texts from being read as markup.
QLabel *bigLabel(QWidget *parent, const char *name, const QString &text, int top) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(30, top, 480, 45);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(37);
    label->setFont(font);
    return label;
}

// Changes only the text role of the label's own palette, so the other roles stay as inherited.
void paint(QLabel *label, const QColor &colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

TForm_Message::TForm_Message(QWidget *mainWindow) : QDialog(mainWindow), MainWindow(mainWindow) {
    setObjectName(QStringLiteral("Form_Message"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(QFont(QStringLiteral("Tahoma")));
    Image_Pass = new QLabel(this);
    Image_Pass->setObjectName(QStringLiteral("Image_Pass"));
    // The image reaches past the dialog on both sides, from x -134 to 555 across a 536-pixel
    // width. Scaled contents stretch any picture to that rectangle.
    Image_Pass->setGeometry(-134, -4, 689, 221);
    Image_Pass->setScaledContents(true);
    Label1 = bigLabel(this, "Label1", QStringLiteral("FIRMWARE UPGRADE"), 46);
    Label2 = bigLabel(this, "Label2", QStringLiteral("COMPLETED"), 113);
    // Label_Fail shares Label1's top but is hidden and gets no text here. The failed look writes
    // to Label1 instead.
    Label_Fail = bigLabel(this, "Label_Fail", QString(), 46);
    paint(Label_Fail, Qt::black);
    Label_Fail->hide();
    Label_LogPath = new QLabel(this);
    Label_LogPath->setObjectName(QStringLiteral("Label_LogPath"));
    // Spans the client width less 10 pixels on each side, ending just above the Close button at
    // 180.
    Label_LogPath->setGeometry(10, 160, ClientWidth - 20, 18);
    Label_LogPath->setAlignment(Qt::AlignCenter);
    Label_LogPath->setTextFormat(Qt::PlainText);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(213, 180, 116, 35);
    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setBold(true);
    buttonFont.setPixelSize(27);
    BitBtn1->setFont(buttonFont);
    // done(7) makes exec return 7. It also hides a dialog that was opened by show.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(CloseResult); });
    // Passes back the texts just set, so the only effect is painting both labels green.
    look(Label1->text(), Label2->text(), QColor(0, 128, 0));
}

void TForm_Message::look(const QString &first, const QString &second, const QColor &colour) {
    Label1->setText(first);
    Label2->setText(second);
    paint(Label1, colour);
    paint(Label2, colour);
}

void TForm_Message::ShowUpgradeResult(UpgradeOutcome outcome, const QString &logPath) {
    // An empty path blanks the line instead of showing a bare "Log: ".
    Label_LogPath->setText(logPath.isEmpty() ? QString() : QStringLiteral("Log: ") + logPath);
    // A copy of Label2's current font, so only the size changes. setPointSize replaces the
    // 37-pixel size that bigLabel set.
    QFont second = Label2->font();
    switch (outcome) {
    case UpgradeOutcome::Completed:
        look(QStringLiteral("FIRMWARE UPGRADE"), QStringLiteral("COMPLETED"), QColor(0, 128, 0));
        second.setPointSize(CompletedPoints);
        Label2->setFont(second);
        break;
    case UpgradeOutcome::Uncertain:
        look(QStringLiteral("Uncertain Results"),
             QStringLiteral("(Please confirm the selected version has been correctly updated?)"), Qt::black);
        second.setPointSize(UncertainPoints);
        Label2->setFont(second);
        break;
    // Failed leaves Label2's font at whatever size the previous outcome gave it. Its text is empty
    // either way.
    case UpgradeOutcome::Failed:
        look(QStringLiteral("Failed"), QString(), QColor(180, 0, 0));
        break;
    }
    // Moves the dialog so that its centre lands on the centre of the main window's geometry.
    if (MainWindow)
        move(MainWindow->geometry().center() - rect().center());
    // exec blocks until Close is pressed. show returns at once, which lets tests go on.
    if (Modal)
        exec();
    else
        show();
}

} // namespace hvn
