#pragma once
// The result dialog of an upgrade run: made once after the main window and kept until exit, shown
// modally with one of three looks.
#include <QDialog>

class QLabel;
class QPushButton;

namespace hvn {

enum class UpgradeOutcome { Completed = 0, Uncertain = 1, Failed = 2 };

class TForm_Message : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Message(QWidget *mainWindow);

    // Sets the labels for the outcome and the saved log's path, and shows the dialog; modal unless Modal
    // is false (tests).
    void ShowUpgradeResult(UpgradeOutcome outcome, const QString &logPath = QString());
    bool Modal = true;

    QLabel *Image_Pass;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label_Fail;
    QLabel *Label_LogPath;
    QPushButton *BitBtn1;

private:
    void look(const QString &first, const QString &second, const QColor &colour);
    QWidget *MainWindow;
};

} // namespace hvn
