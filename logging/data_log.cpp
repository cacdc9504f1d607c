#include "logging/data_log.h"

#include "layout/page_layouts.h"
#include "layout/page_window.h"
#include "logging/data_log_name.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/csv.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hvn {

namespace {

constexpr int FrameWidth = 47;
constexpr int FrameHeight = 48;
const QString ReportText = QStringLiteral("Report: ");

// Three pictures of a recording mark: a red dot that grows and fades over a dark green ground.
QPixmap animationFrame(int frame) {
    QImage img(FrameWidth, FrameHeight, QImage::Format_RGB32);
    img.fill(QColor(40, 110, 65));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40 + 60 * frame, 40));
    const int r = 6 + 3 * frame;
    p.drawEllipse(QPoint(FrameWidth / 2, 20), r, r);
    p.setPen(Qt::white);
    p.drawText(QRect(0, FrameHeight - 14, FrameWidth, 14), Qt::AlignCenter, QStringLiteral("REC"));
    return QPixmap::fromImage(img);
}

void setTabShown(QTabWidget *pc, QWidget *sheet, bool shown) {
    if (pc && sheet)
        pc->setTabVisible(pc->indexOf(sheet), shown);
}

bool tabShown(const QTabWidget *pc, QWidget *sheet) {
    return pc && sheet && pc->isTabVisible(pc->indexOf(sheet));
}

} // namespace

DataLog::DataLog(Host host, QObject *parent) : QObject(parent), H(std::move(host)) {
    setObjectName(QStringLiteral("DataLog"));
    for (int f = 0; f < 3; ++f)
        Frames[static_cast<std::size_t>(f)] = animationFrame(f);
    connect(H.Window->Timer_Record, &QTimer::timeout, this, [this] { Timer_RecordTimer(); });
    connect(H.Window->Timer_Datalog, &QTimer::timeout, this, [this] { Timer_DatalogTimer(); });
    if (auto *button = H.Window->widget()->findChild<PictureButton *>(QStringLiteral("Image_DataLog")))
        connect(button, &PictureButton::clicked, this, [this] { Image_DataLogClick(); });
}

bool DataLog::startConditionsMet() const {
    if (H.Window->DesignModeActive)
        return true;
    if (!H.Window->connected()) {
        dialogs().message(QStringLiteral("You have to communicate with Inverters first"));
        return false;
    }
    if (!tabShown(H.Window->PageControl, H.Window->TabSheet1)) {
        dialogs().message(QStringLiteral("Please Select Monitor Mode"));
        return false;
    }
    return true;
}

void DataLog::Image_DataLogClick() {
    // The columns read controls of every page.
    H.Window->buildDeferredParts();
    if (!startConditionsMet())
        return;
    if (*H.Active)
        stop();
    else
        start();
}

void DataLog::stop() {
    PageWindow &w = *H.Window;
    *H.Active = 0;
    w.Timer_Record->stop();
    w.Timer_Datalog->stop();
    restoreTabs();
    H.StatusNote(9, QString());
    // The last frame would say "REC" until the pointer next crosses the picture.
    if (auto *button = w.widget()->findChild<PictureButton *>(QStringLiteral("Image_DataLog")))
        button->showPicture();
}

void DataLog::restoreTabs() {
    PageWindow &w = *H.Window;
    QTabWidget *pc = w.PageControl;
    // The Upgrade and Auto ID pages keep only their own tab until a mode is chosen.
    if (!pc || pc->currentWidget() == w.Tab_Firmware || pc->currentWidget() == w.Tab_AutoID)
        return;
    // Hiding the page shown would run the page change (access code) of the page Qt moves to.
    const QSignalBlocker blockPages(pc);
    if (!w.DesignModeActive) {
        // The profile may keep "Config" and "Ctrl" hidden.
        setTabShown(pc, w.TabSheet2, w.HideTab != 1);
        setTabShown(pc, w.TabSheet3, w.HideTab != 1);
        for (QWidget *sheet : {w.TabSheet4, w.TabSheet5, w.TabSheet6, w.TabSheet7})
            setTabShown(pc, sheet, false);
    }
    setTabShown(pc, w.Tab_Firmware, false);
}

void DataLog::StopSaying(const QString &why) {
    stop();
    H.StatusText(9, QStringLiteral("%1 rows - logging stopped: %2").arg(RowCount).arg(why));
}

void DataLog::showLoggingTabs() {
    PageWindow &w = *H.Window;
    if (PageLayouts *layouts = PageLayoutsOf(w)) {
        layouts->selectShownPage(0);
        layouts->PageControlChange();
    }
    setTabShown(w.PageControl, w.TabSheet1, true);
    for (QWidget *sheet :
         {w.TabSheet2, w.TabSheet3, w.TabSheet4, w.TabSheet5, w.TabSheet6, w.TabSheet7, w.Tab_Firmware})
        setTabShown(w.PageControl, sheet, false);
}

void DataLog::start() {
    PageWindow &w = *H.Window;
    const std::optional<QString> path = MakeDataLogFileName(H.ProgramDir(), appClock().wallTime());
    if (!path) {
        dialogs().message(
            QStringLiteral("Data log not started: the names 001 to 998 of today are all taken"));
        return;
    }
    // The columns are the panels of the page logged: the "Main" page, or in design mode the page shown.
    if (!w.DesignModeActive)
        showLoggingTabs();
    Groups.clear();
    for (const LogGroup &g : DataLogColumns()) {
        const GroupPanel *panel = w.panel(g.Panel);
        if (panel && !panel->isHidden())
            Groups.push_back(&g);
    }
    if (QString reason; !writeHeader(*path, reason)) {
        stop();
        dialogs().message(UnableToWrite(*path, reason));
        return;
    }
    Path = *path;
    *H.Active = 1;
    RowCount = 0;
    LostCount = 0;
    H.StatusText(9, ReportText + QStringLiteral("0 - ") + Path);
    // The first row's count replaces the text at once (the row timer runs while the interval is asked).
    H.StatusNote(9, Path);
    w.Timer_Record->start();
    w.Timer_Datalog->start();
    QString answer = QStringLiteral("2");
    if (!dialogs().input(QStringLiteral("Period"), QStringLiteral("Please Input Interval(sec)"), answer))
        answer = QStringLiteral("2");
    w.Timer_Record->setInterval(DataLogIntervalMs(answer));
}

bool DataLog::writeHeader(const QString &path, QString &reason) const {
    // New only: a name that appeared meanwhile is never written over.
    const int fd = OpenRegularForWrite(path, O_CREAT | O_EXCL, reason);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, CsvLine(headerFields()));
    if (!written)
        reason = SystemReason(errno);
    if (::close(fd) != 0 && written) {
        written = false;
        reason = SystemReason(errno);
    }
    // A header cut short, or an empty file, would stand above every row: the new file goes again.
    if (!written)
        ::unlink(QFile::encodeName(path).constData());
    return written;
}

QString DataLog::widgetText(const QString &name) const {
    QWidget *wgt = H.Window->widget()->findChild<QWidget *>(name);
    if (auto *label = qobject_cast<QLabel *>(wgt))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(wgt))
        return edit->text();
    return QString();
}

QString DataLog::deviceText(const QString &name) const {
    auto *label = H.Window->widget()->findChild<QLabel *>(name);
    if (!label)
        return QString();
    // Until the device chosen is addressed, a read under way for the last one may still fill labels: held,
    // they keep its text under a stale mark.
    if (ValuesHeld(label) && IsMarkedStale(label))
        return QStringLiteral("??");
    return label->text();
}

QStringList DataLog::headerFields() const {
    QStringList fields{QString(), QStringLiteral("ID"), QStringLiteral("SN"), QStringLiteral("Time")};
    for (const LogGroup *g : Groups)
        for (const LogHeader &h : g->Headers)
            fields << (h.FromWidget.isEmpty() ? h.Text : widgetText(h.FromWidget));
    return fields << QString();
}

QStringList DataLog::rowFields() const {
    // Never the ID addressed at the tick: the power-meter item and every fan-out borrow it.
    QStringList fields{QString(), QString::number(H.ShownDevice()),
                       deviceText(QStringLiteral("Label_KavelSN")), DataLogTime(appClock().wallTime())};
    for (const LogGroup *g : Groups) {
        const GroupPanel *panel = H.Window->panel(g->Panel);
        const bool shown = panel && !panel->isHidden();
        for (const LogValue &v : g->Values) {
            const QString text = shown ? deviceText(v.Label) : QString();
            fields << (v.Whole ? text : FirstWord(text));
        }
    }
    return fields << QString();
}

bool DataLog::appendRow(QString &reason) {
    // The file is never made again: a log whose file is gone drops its rows.
    return AppendWhole(Path, CsvLine(rowFields()), AppendOptions{}, reason);
}

void DataLog::Timer_RecordTimer() {
    if (!tabShown(H.Window->PageControl, H.Window->TabSheet1))
        return;
    if (*H.StopFlag)
        H.Window->Timer_Record->stop();
    QString reason;
    if (appendRow(reason)) {
        ++RowCount;
        H.StatusText(9, ReportText + QString::number(RowCount) +
                            (LostCount > 0 ? QStringLiteral(", %1 lost").arg(LostCount) : QString()));
        return;
    }
    ++LostCount;
    H.StatusText(9, QStringLiteral("%1 rows, %2 lost - ").arg(RowCount).arg(LostCount) +
                        UnableToWrite(Path, reason));
}

void DataLog::Timer_DatalogTimer() {
    if (*H.StopFlag)
        H.Window->Timer_Datalog->stop();
    ++AnimationTag;
    if (auto *button = H.Window->widget()->findChild<QLabel *>(QStringLiteral("Image_DataLog")))
        button->setPixmap(Frames[static_cast<std::size_t>(AnimationTag % 3)]);
}

} // namespace hvn
