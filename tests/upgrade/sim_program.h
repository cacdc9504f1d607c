#pragma once
// The helvarion-sim program started for an end-to-end upgrade run, and the window connected to what it
// serves (the pseudo-terminal or 127.0.0.1) with its "Upgrade" page set up for a run on scaled waits.
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/upgrade/image_files.h"
#include "upgrade/upgrade_page.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

namespace hvn::test {

class SimProgram {
public:
    ~SimProgram() {
        Sim.terminate();
        Sim.waitForFinished(5000);
    }

    QString path(const QString &name) const { return Dir.filePath(name); }

    // Writes the chain file and starts the program with the transport options; what it printed up to its
    // device count, empty when it did not start.
    QString start(const QByteArray &chain, const QStringList &transport) {
        if (!WriteFile(path("chain.ini"), chain))
            return {};
        Sim.start(HVN_SIM_PROGRAM,
                  transport + QStringList{"--chain", path("chain.ini"), "--log", path("frames.log")});
        if (!Sim.waitForStarted(5000))
            return {};
        static const QRegularExpression devices(QStringLiteral("devices \\d+\\n"));
        QString text;
        while (!text.contains(devices) && Sim.waitForReadyRead(5000))
            text += QString::fromUtf8(Sim.readAllStandardOutput());
        return text;
    }

    // The port of "tcp 127.0.0.1:PORT" in what start() returned; 0 when there is none.
    static int tcpPort(const QString &started) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("tcp 127\\.0\\.0\\.1:(\\d+)")).match(started);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // The frame log, one frame a line.
    QStringList frames() const {
        return QString::fromLatin1(ReadFile(path("frames.log"))).split('\n', Qt::SkipEmptyParts);
    }

    // The first upgrade log of the day saved in the program folder, as unrtf renders it in HTML; empty
    // when there is not exactly one.
    QString savedLogHtml() const {
        const QString folder = path("program/UpgradeLog");
        const QStringList saved = QDir(folder).entryList({"Log*.txt"});
        if (saved.size() != 1)
            return {};
        QProcess unrtf;
        unrtf.start("unrtf", {"--html", folder + "/" + saved.first()});
        unrtf.waitForFinished(10000);
        return QString::fromUtf8(unrtf.readAllStandardOutput());
    }

    // The colour of the font the line is written in, "#rrggbb" (HTML shows leading blanks as one).
    static QString colourOf(const QString &html, const QString &line) {
        const int at = html.indexOf(line.trimmed());
        if (at < 0)
            return {};
        const QString font = QStringLiteral("<font color=\"");
        return html.mid(html.lastIndexOf(font, at) + font.size(), 7);
    }

    QTemporaryDir Dir;
    QProcess Sim;
};

// The window as after a connect, its program folder inside the simulator's folder; the result dialog does
// not block.
class UpgradeWindow {
public:
    explicit UpgradeWindow(const SimProgram &sim, double waitScale)
        : Use(Boxes), Form(sim.path("program")), Page(Form.findChild<UpgradePage *>()) {
        QDir().mkpath(sim.path("program"));
        Form.ConnectionOpen = true;
        if (!Page)
            return;
        Page->setWaitScale(waitScale);
        Page->Form_Message->Modal = false;
    }

    // On the serial line, for an ID scan over the IDs first to last.
    bool openSerial(const QString &line, int first, int last) {
        if (Form.Bus.OpenSerial(line) != 0)
            return false;
        Form.Bus.SetBaudCode(3);
        Form.Bus.TransportMode = TransportSerial;
        Form.Edit_StartID->setText(QString::number(first));
        Form.Edit_EndID->setText(QString::number(last));
        return true;
    }

    // Through the Wi-Fi module at 127.0.0.1.
    void openTcp(int port) {
        Form.Bus.TransportMode = TransportTcp;
        Form.Bus.TcpHost = QStringLiteral("127.0.0.1");
        Form.Bus.TcpPort = QString::number(port);
    }

    // As the technician does: the page's picture, the file chosen in the open dialog (and so the listing).
    void openPageAndLoad(const QString &file) {
        Page->Image_FirmwareClick();
        Boxes.Paths.push_back(file);
        Page->Btn_LoadHEXClick();
    }

    QString resultText() const {
        return Page->Form_Message->Label1->text() + " / " + Page->Form_Message->Label2->text();
    }

    // The page's log, for failure messages.
    std::string logText() const {
        QString text;
        for (const UpgradeLogLine &line : Page->Log.lines())
            text += line.Text + '\n';
        return text.toStdString();
    }

    ScriptedDialogs Boxes;
    ScopedDialogs Use;
    TForm_Main Form;
    UpgradePage *Page;
};

} // namespace hvn::test
