// The frame around the pages: header bar and left panel folding, language table, help guide, drops.
#include "layout/option_file.h"
#include "mainwindow/form_main.h"
#include "mainwindow/grid.h"
#include "mainwindow/logbox.h"
#include "mainwindow/shell_open.h"
#include "panels/key_sight.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTextEdit>

namespace hvn {

namespace {
// The fold toggles compare the current size with the open values, so any other size counts as
// folded.
constexpr int TopOpenHeight = 75;
constexpr int TopFoldedHeight = 14;
constexpr int LeftOpenWidth = 140;
constexpr int LeftFoldedWidth = 5;

// UTF-16 text, little-endian unless a byte-order mark says otherwise; the mark is skipped.
QString decodeUtf16(const QByteArray &bytes) {
    // A big-endian mark chooses big-endian; a little-endian mark or no mark decodes as
    // little-endian, and the mark is dropped.
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d(bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes);
}

// Labels, radio buttons and the group panels' titles (painted by the panel itself) carrying Tag 1.
bool translatable(const QObject *o) {
    const QMetaObject *m = o->metaObject();
    // Exact meta-object matches: a subclass of QLabel or QRadioButton is not translated.
    if (m == &GroupPanel::staticMetaObject)
        return o->property(TitleTagProperty).toInt() == 1;
    return (m == &QLabel::staticMetaObject || m == &QRadioButton::staticMetaObject) &&
           CaptionTag(static_cast<const QWidget *>(o)) == 1;
}

QString captionOf(const QObject *o) {
    if (auto *l = qobject_cast<const QLabel *>(o))
        return l->text();
    if (auto *p = qobject_cast<const GroupPanel *>(o))
        return p->caption();
    // Anything that is neither label nor panel is taken as a radio button, so it must have passed
    // translatable first.
    return static_cast<const QRadioButton *>(o)->text();
}

void setCaptionOf(QObject *o, const QString &text) {
    if (auto *l = qobject_cast<QLabel *>(o))
        l->setText(text);
    else if (auto *p = qobject_cast<GroupPanel *>(o))
        p->setCaption(text);
    else
        static_cast<QRadioButton *>(o)->setText(text);
}
} // namespace

void TForm_Main::LanguageChange(int language) {
    // Runs before the search of child widgets below, so whatever it creates is searched too.
    buildDeferredParts();
    const QString path =
        ProgramDir + QStringLiteral("/profile/LangTable") + QLatin1String(ConfigFileExtension);
    QByteArray bytes;
    QString reason;
    bool missing = false;
    // A missing table changes nothing without a message; any other read failure is shown, and no
    // caption changes.
    if (!ReadRegularFile(path, ConfigFileLimit, bytes, reason, &missing)) {
        if (!missing)
            dialogs().message(UnableToRead(path, reason));
        return;
    }
    // Splits on any line ending; the empty piece after a final line ending is dropped.
    QStringList lines = decodeUtf16(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    Grid_MultiLang->clear();
    // At least three columns; a row with more tab-separated cells widens the grid.
    Grid_MultiLang->setRowCount(static_cast<int>(lines.size()));
    Grid_MultiLang->setColumnCount(3);
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        if (cells.size() > Grid_MultiLang->columnCount())
            Grid_MultiLang->setColumnCount(static_cast<int>(cells.size()));
        for (int c = 0; c < cells.size(); ++c)
            Grid_MultiLang->setItem(r, c, new QTableWidgetItem(cells[c]));
    }

    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!translatable(w))
            continue;
        const QString caption = captionOf(w);
        const int r = LookupGridRow(caption, Grid_MultiLang);
        // A result of 0 is logged as a search error, so the table's first row never supplies a
        // caption.
        if (r == 0) {
            AppendLogLine(List_Event, caption + QStringLiteral(" Search Error"));
            continue;
        }
        // A language the table has no column for, or a row without that cell, keeps the caption shown.
        const QTableWidgetItem *cell = language >= 0 ? Grid_MultiLang->item(r, language) : nullptr;
        if (cell && !cell->text().isEmpty())
            setCaptionOf(w, cell->text());
    }
    // The table is only needed during the pass, so the grid is emptied again.
    Grid_MultiLang->clear();
    Grid_MultiLang->setRowCount(0);
}

void TForm_Main::Btn_HelpClick() {
    // The guide is copied from the resources the first time; a file already in the program folder
    // is opened as it stands.
    const QString path = QDir(ProgramDir).filePath(QStringLiteral("HVN_Guide.pdf"));
    if (!QFileInfo::exists(path)) {
        QFile guide(QStringLiteral(":/HVN_Guide.pdf"));
        WholeFileWriter out(path, AtALink::Replace);
        // When the writer still reports ok, the failure came from the resource, so its error is
        // shown; otherwise the writer's reason is.
        if (!guide.open(QIODevice::ReadOnly) || !out.write(guide.readAll()) || !out.commit()) {
            dialogs().message(QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(path),
                                       out.ok() ? guide.errorString() : out.reason()));
            return;
        }
    }
    if (!ShellOpen(path))
        dialogs().message(QStringLiteral("No program could open the help guide \"%1\".")
                              .arg(QDir::toNativeSeparators(path)));
}

void TForm_Main::Label_LeftDownRetractClick() {
    // Exactly 140 wide means open; any other width opens it.
    const bool open = Panel_LeftDown->width() == LeftOpenWidth;
    Panel_LeftDown->setFixedWidth(open ? LeftFoldedWidth : LeftOpenWidth);
    SetFolded(Panel_LeftDown, open);
    Label_LeftDownRetract->setText(open ? QStringLiteral(">>") : QStringLiteral("<<"));
}

void TForm_Main::Label_TopRetractClick() {
    QFont f = Label_TopRetract->font();
    // Folding the header also makes the window full screen; unfolding restores it maximised.
    if (Group_Top->height() == TopOpenHeight) {
        Group_Top->setFixedHeight(TopFoldedHeight);
        SetFolded(Group_Top, true);
        Label_TopRetract->setText(QStringLiteral("+"));
        f.setPointSize(14);
        Label_TopRetract->setFont(f);
        // The whole screen without a frame.
        showFullScreen();
        // Pending events are handled first so that FormResize reads the full-screen frame width.
        appClock().processEvents();
        FormResize();
        return;
    }
    Group_Top->setFixedHeight(TopOpenHeight);
    SetFolded(Group_Top, false);
    Label_TopRetract->setText(QStringLiteral("_"));
    f.setPointSize(18);
    Label_TopRetract->setFont(f);
    showMaximized();
    FormResize();
}

// Only stores the choice and asks for a restart; the window closes through FormClose, and nothing
// is translated here.
void TForm_Main::languagePicture(int language) {
    LanguageIndex = language;
    RestartRequested = true;
    close();
}

void TForm_Main::Image_Country_USAClick() {
    languagePicture(0);
}

void TForm_Main::Image_Country_GenmanClick() {
    languagePicture(1);
}

void TForm_Main::Image_Country_FrenchClick() {
    languagePicture(2);
}

void TForm_Main::FormResize() {
    Image_TopRight->setGeometry(0, 0, 3000, Group_Top->height());
    const int w = frameGeometry().width();
    const bool open = Group_Top->height() == TopOpenHeight;
    // Placed from the frame's right edge: on a 1280-wide frame the help button is at x 1208.
    Btn_Help->move(w - 72, TopOpenHeight - Btn_Help->height() - 4);
    Label_TopRetract->resize(Label_TopRetract->sizeHint());
    // The retract label sits higher when the header is open: -20 open, -6 folded.
    Label_TopRetract->move(w - 65, open ? -20 : -6);
    Label_LeftDownRetract->resize(Label_LeftDownRetract->sizeHint());
    Label_LeftDownRetract->move(w - 40, 0);
    for (QWidget *c : {static_cast<QWidget *>(Btn_Help), static_cast<QWidget *>(Label_TopRetract),
                       static_cast<QWidget *>(Label_LeftDownRetract)})
        c->raise();
    QPalette pal = Image_TopRight->palette();
    QLinearGradient g(0, 0, 0, Group_Top->height());
    g.setColorAt(0, QColor(200, 250, 255));
    // The lower colour darkens with the header's height: 75 gives (125, 175, 255) and 14 gives
    // (186, 236, 255); the mask keeps each value within 0 to 255.
    g.setColorAt(1, QColor((200 - Group_Top->height()) & 0xFF, (250 - Group_Top->height()) & 0xFF, 255));
    pal.setBrush(QPalette::Window, g);
    Image_TopRight->setPalette(pal);
    Image_TopRight->lower();
}

void TForm_Main::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm_Main::keyPressEvent(QKeyEvent *event) {
    // F11 folds or unfolds the header like a click and is still passed on.
    if (event->key() == Qt::Key_F11)
        Label_TopRetractClick();
    QMainWindow::keyPressEvent(event);
}

bool TForm_Main::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go past what a folded bar holds, as past a hidden control.
    const FoldedBarsPassed passed(this);
    return QMainWindow::focusNextPrevChild(next);
}

void TForm_Main::dragEnterEvent(QDragEnterEvent *event) {
    // Only drags carrying URLs are accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm_Main::dropEvent(QDropEvent *event) {
    QStringList paths;
    // A URL that is not a local file yields an empty path.
    for (const QUrl &url : event->mimeData()->urls())
        paths << url.toLocalFile();
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void TForm_Main::OnDropFiles(const QStringList &paths) {
    if (paths.isEmpty())
        return;
    // Only the first path counts, and it must end in "hex" in any case, so "FW.HEX" is passed to
    // the hook.
    const QString &path = paths.first();
    if (path.endsWith(QStringLiteral("hex"), Qt::CaseInsensitive) && Hooks.LoadDroppedHexFile)
        Hooks.LoadDroppedHexFile(path);
}

void TForm_Main::selectPortTextAfterFocusClick() {
    if (!SelectPortTextOnRelease)
        return;
    // Cleared first, so only the release of the click that gave the focus selects all.
    SelectPortTextOnRelease = false;
    Combo_COM->lineEdit()->selectAll();
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event) {
    // Leaving an edit for another control counts; the window losing the focus or a popup does not.
    const bool left = event->type() == QEvent::FocusOut &&
                      static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason &&
                      static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason;
    if (watched == Combo_COM && event->type() == QEvent::FocusIn) {
        // The focus coming back from the box's own list (or a menu) is no entry: a refill there would drop
        // the row just chosen.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            Combo_COMEnter();
        // The click's own press puts the cursor inside the text ("/dev/tty" + typed + "S0").
        SelectPortTextOnRelease = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
    } else if (watched == Combo_COM->lineEdit() && event->type() == QEvent::MouseButtonRelease)
        selectPortTextAfterFocusClick();
    else if (watched == Edit_StartID && left)
        Edit_StartIDExit();
    else if (watched == Edit_EndID && left)
        Edit_EndIDExit();
    else if (watched == Label_TopRetract && event->type() == QEvent::MouseButtonPress)
        Label_TopRetractClick();
    else if (watched == Label_LeftDownRetract && event->type() == QEvent::MouseButtonPress)
        Label_LeftDownRetractClick();
    // Every event is passed on; this filter never consumes one.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace hvn
