/*
 * Builds the main window and answers the lookups and callbacks that pages, parts and the bus use.
 * The constructor builds the top bar, the left panel, seven scrolling pages plus two further tabs,
 * the catalog panels and the status bar, in that order, and then installs the window parts. Panels
 * stay hidden and collapsed, and the first show of any of them builds the deferred parts once.
 * Poll items and commands registered after installation, while that build is still pending, are
 * kept and registered again after it, so they replace what the build sets. The device that
 * requests go to comes from the transport mode, the pending tree selection, the chosen ID and the
 * bus's current slave ID, checked in that order.
 */
#include "mainwindow/form_main.h"
#include "layout/option_file.h"

#include "layout/page_layouts.h"
#include "layout/page_tabs.h"

#include "link/device_words.h"
#include "mainwindow/form_wait.h"
#include "mainwindow/logbox.h"
#include "mainwindow/mode_folders.h"
#include "mainwindow/shell_open.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/window_parts.h"
#include "panels/creation_order.h"
#include "panels/panel_catalog.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

// The bundled files (the help guide) live in the application library; pull them in.
static void initBundledResources() {
    // Resources compiled into a library are only registered by this call, and the argument must
    // match the resource file's base name; without it the bundled help files cannot be found.
    Q_INIT_RESOURCE(resources);
}

namespace hvn {

namespace {

// Room at the right edge of the top bar for the help button and the fold labels.
constexpr int TopRightReserve = 74;

// The page box: grows with the panels placed in it, so the scroll area reaches every one.
class PageCanvas : public QWidget {
public:
    // 800 by 600 is the floor; fitChildren never shrinks the canvas below it.
    explicit PageCanvas(QWidget *parent) : QWidget(parent) { setMinimumSize(800, 600); }

protected:
    // Each widget child gets this canvas as its event filter, so a later move or resize of that
    // child refits the canvas, not just adding or removing it. A removed child loses the filter,
    // so it no longer triggers refits.
    void childEvent(QChildEvent *event) override {
        QWidget::childEvent(event);
        if (event->added() && event->child()->isWidgetType())
            event->child()->installEventFilter(this);
        if (event->removed())
            event->child()->removeEventFilter(this);
        fitChildren();
    }
    // Only geometry and visibility changes matter. The base result is returned, so the child still
    // receives every event.
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            fitChildren();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The needed size is the far edge of each visible child plus 10 pixels, but never less than
    // 800 by 600. For example, a panel at x 700 and 300 wide gives a width of 1010. The widget is
    // only enlarged, never shrunk below its current size, and nothing is set when the minimum is
    // unchanged, which stops the resize from setting off another refit.
    void fitChildren() {
        int w = 800;
        int h = 600;
        for (QObject *o : children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (!c || c->isHidden())
                continue;
            w = std::max(w, c->x() + c->width() + 10);
            h = std::max(h, c->y() + c->height() + 10);
        }
        if (minimumSize() != QSize(w, h)) {
            setMinimumSize(w, h);
            resize(std::max(width(), w), std::max(height(), h));
        }
    }
};

// The same font is used to measure a picture's width and to paint its words, so the measured width
// matches what is drawn.
QFont toolbarFont() {
    QFont f;
    f.setBold(true);
    f.setPixelSize(11);
    return f;
}

// The words of a picture stand inside its rounded face, clear of the border.
constexpr int ToolbarFaceInset = 5;

// A picture is at least as wide as its longest word needs inside its face: a word is never cut.
int toolbarPictureWidth(const QString &text, int w) {
    // With the 5-pixel inset on both sides, "Auto ID" needs the width of "Auto" plus 10. The wider
    // of that and w is returned, so w is only a minimum.
    const QFontMetrics fm(toolbarFont());
    int widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return std::max(w, widest + 2 * ToolbarFaceInset);
}

// Paints a rounded face of the given colour, inset 2 pixels with 8-pixel corners and a darker
// border. White text is centred and wrapped at spaces within the 5-pixel inset, on a transparent
// background.
QPixmap toolbarPicture(const QColor &colour, const QString &text, int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 8, 8);
    p.setFont(toolbarFont());
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, w, h).adjusted(ToolbarFaceInset, 0, -ToolbarFaceInset, 0),
               Qt::AlignCenter | Qt::TextWordWrap, text);
    return pm;
}

// A 12-pixel round mark in the given colour with a darker rim, used as the open and close icons.
QIcon markIcon(const QColor &c) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(c);
    p.setPen(c.darker(150));
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(pm);
}

// The object name is what lookups by name see, so each button is named when it is made.
QRadioButton *radio(const QString &name, const QString &caption, QWidget *parent) {
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

// Plain text, so a caption is never read as rich text markup.
QLabel *label(const QString &name, const QString &caption, QWidget *parent) {
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// An empty program directory falls back to the executable's directory.
TForm_Main::TForm_Main(const QString &programDir, QWidget *parent)
    : QMainWindow(parent),
      ProgramDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir) {
    initBundledResources();
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Helvarion V6.6.3"));
    setAcceptDrops(true);
    setMinimumSize(800, 600);
    // The bus calls back into this window from here on; the destructor clears the link again.
    Bus.setHost(this);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    // The build order is required: each builder makes the widget the next layout line adds.
    // buildPanels needs the page boxes from buildPages, because every panel is first parented to
    // page 0.
    buildTopBar();
    outer->addWidget(Group_Top);
    auto *body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);
    buildLeftPanel();
    body->addWidget(Panel_LeftDown);
    buildPages();
    body->addWidget(PageControl, 1);
    buildPanels();
    buildStatusBar();

    // A hidden table, created here with the window as its parent.
    Grid_MultiLang = new QTableWidget(this);
    Grid_MultiLang->setObjectName(QStringLiteral("Grid_MultiLang"));
    Grid_MultiLang->hide();

    // Both timers are only configured here, at 1 s and 2 s; they are not started.
    Timer_Datalog = new QTimer(this);
    Timer_Datalog->setObjectName(QStringLiteral("Timer_Datalog"));
    Timer_Datalog->setInterval(1000);
    Timer_Record = new QTimer(this);
    Timer_Record->setObjectName(QStringLiteral("Timer_Record"));
    Timer_Record->setInterval(2000);

    // The wait form starts hidden; ShowWait places and shows it, and CloseWait hides it.
    Form_wait = new TForm_wait(this);
    Form_wait->hide();
    // No device's fields are read yet; a device change keeps them until the next device's are.
    FieldsReadFrom = NoDevice;

    // The order the window's parts make their widgets in, kept from here on (the label print walks it).
    new CreationOrder(this, this);
    // Parts installed here register their items directly. PartsInstalled is only set afterwards,
    // so none of their registrations is queued for replay.
    InstallWindowParts(*this);
    PartsInstalled = true;
}

// Clearing the host before the members go away keeps the bus from calling into a window being
// destroyed.
TForm_Main::~TForm_Main() {
    Bus.setHost(nullptr);
}

void TForm_Main::buildTopBar() {
    Group_Top = new QWidget(this);
    Group_Top->setObjectName(QStringLiteral("Group_Top"));
    // A fixed 75-pixel bar; the strip's thin scroll bar is sized to fit under the pictures within
    // it.
    Group_Top->setFixedHeight(75);
    Image_TopRight = new QWidget(Group_Top);
    Image_TopRight->setObjectName(QStringLiteral("Image_TopRight"));
    Image_TopRight->setAutoFillBackground(true);
    // Lowered so it sits behind the bar's other children as a background.
    Image_TopRight->lower();
    // Left of the language pictures the bar scrolls sideways in a narrow window, so no caption is ever
    // squeezed; the language pictures stay in sight and the help button and the fold labels keep their
    // places at the right edge (FormResize puts them there).
    auto *bar = new QHBoxLayout(Group_Top);
    // The right margin keeps TopRightReserve pixels free for the help button and fold labels,
    // which are outside the layout and placed by hand.
    bar->setContentsMargins(0, 0, TopRightReserve, 0);
    bar->setSpacing(4);
    auto *scroll = new QScrollArea(Group_Top);
    scroll->setObjectName(QStringLiteral("Scroll_Top"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // A thin bar, so the pictures with their captions keep their whole height above it.
    scroll->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: 11px; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    strip->setObjectName(QStringLiteral("Panel_TopStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    // The strip is never smaller than its contents, so a narrow window scrolls the strip instead
    // of squeezing it.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    bar->addWidget(scroll, 1);

    auto *box = new QGroupBox(strip);
    box->setObjectName(QStringLiteral("GroupBox41"));
    GroupBox41 = box;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    // The three transport buttons form one exclusive group starting at RS485. The Sub1G button is
    // hidden, as are the frequency edit and the fallback buttons below.
    Radio_ComRS485 = radio(QStringLiteral("Radio_ComRS485"), QStringLiteral("RS485"), box);
    Radio_ComWifi = radio(QStringLiteral("Radio_ComWifi"), QStringLiteral("Wi-Fi"), box);
    Radio_ComSub1g = radio(QStringLiteral("Radio_ComSub1g"), QStringLiteral("Sub1G"), box);
    auto *transport = new QButtonGroup(box);
    for (QRadioButton *r : {Radio_ComRS485, Radio_ComWifi, Radio_ComSub1g})
        transport->addButton(r);
    Radio_ComRS485->setChecked(true);
    Radio_ComSub1g->hide();
    // The combo is editable, so keys go to its line edit; both are filtered by this window.
    Combo_COM = new QComboBox(box);
    Combo_COM->setObjectName(QStringLiteral("Combo_COM"));
    Combo_COM->setEditable(true);
    Combo_COM->setMinimumWidth(130);
    Combo_COM->installEventFilter(this);
    Combo_COM->lineEdit()->installEventFilter(this);
    OpenPort = new QToolButton(box);
    OpenPort->setObjectName(QStringLiteral("OpenPort"));
    OpenPort->setToolTip(QStringLiteral("start communication"));
    OpenPort->setIcon(markIcon(QColor(0, 170, 0)));
    ClosePortButton = new QToolButton(box);
    ClosePortButton->setObjectName(QStringLiteral("ClosePort"));
    ClosePortButton->setToolTip(QStringLiteral("stop communication"));
    ClosePortButton->setIcon(markIcon(QColor(200, 0, 0)));
    // Close starts disabled; the open button is the only port control enabled at start.
    ClosePortButton->setEnabled(false);
    Edit_RolaNextFreq = new QLineEdit(QStringLiteral("928.9"), box);
    Edit_RolaNextFreq->setObjectName(QStringLiteral("Edit_RolaNextFreq"));
    Edit_RolaNextFreq->setAlignment(Qt::AlignRight);
    Edit_RolaNextFreq->setMaximumWidth(60);
    Edit_RolaNextFreq->hide();
    Radio_Sub1GDef900M = radio(QStringLiteral("Radio_Sub1GDef900M"), QStringLiteral("900M"), box);
    Radio_Sub1GDef400M = radio(QStringLiteral("Radio_Sub1GDef400M"), QStringLiteral("470M"), box);
    auto *fallback = new QButtonGroup(box);
    fallback->addButton(Radio_Sub1GDef900M);
    fallback->addButton(Radio_Sub1GDef400M);
    Radio_Sub1GDef900M->hide();
    Radio_Sub1GDef400M->hide();
    // Transport buttons on row 0; the port combo spans two columns of row 1, next to the open and
    // close buttons. The hidden Sub1G controls take columns 4 and 5.
    grid->addWidget(Radio_ComRS485, 0, 0);
    grid->addWidget(Radio_ComWifi, 0, 1);
    grid->addWidget(Radio_ComSub1g, 0, 2);
    grid->addWidget(Combo_COM, 1, 0, 1, 2);
    grid->addWidget(OpenPort, 1, 2);
    grid->addWidget(ClosePortButton, 1, 3);
    grid->addWidget(Edit_RolaNextFreq, 0, 4);
    grid->addWidget(Radio_Sub1GDef900M, 1, 4);
    grid->addWidget(Radio_Sub1GDef400M, 1, 5);
    row->addWidget(box);

    auto *modeBox = new QWidget(strip);
    auto *modeGrid = new QGridLayout(modeBox);
    modeGrid->setContentsMargins(4, 0, 4, 0);
    Combo_SelectMode = new QComboBox(modeBox);
    Combo_SelectMode->setObjectName(QStringLiteral("Combo_SelectMode"));
    Combo_SelectMode->setMinimumWidth(150);
    Radio_SendSingle = radio(QStringLiteral("Radio_SendSingle"), QStringLiteral("Single"), modeBox);
    Radio_CmdBroadcast = radio(QStringLiteral("Radio_CmdBroadcast"), QStringLiteral("Broadcast"), modeBox);
    auto *send = new QButtonGroup(modeBox);
    send->addButton(Radio_SendSingle);
    send->addButton(Radio_CmdBroadcast);
    Radio_SendSingle->setChecked(true);
    // Tag 1 marks these captions as ones the language table translates, the same mark the
    // translated panel titles carry.
    SetCaptionTag(Radio_SendSingle, 1);
    SetCaptionTag(Radio_CmdBroadcast, 1);
    modeGrid->addWidget(Combo_SelectMode, 0, 0, 1, 2);
    modeGrid->addWidget(Radio_SendSingle, 1, 0);
    modeGrid->addWidget(Radio_CmdBroadcast, 1, 1);
    row->addWidget(modeBox);

    // Each tool is added to the strip's row at the width toolbarPictureWidth gives, by default at
    // least 47 by 48. The fixed size keeps the layout from stretching the painted face.
    auto picture = [&](const char *name, const char *hint, const QColor &c, const char *text, int w = 47,
                       int h = 48) {
        auto *b = new PictureButton(QLatin1String(name), QLatin1String(hint), strip);
        const int width = toolbarPictureWidth(QLatin1String(text), w);
        b->setPicture(toolbarPicture(c, QLatin1String(text), width, h));
        b->setFixedSize(width, h);
        row->addWidget(b);
        return b;
    };
    Image_SyncClock = picture("Image_SyncClock", "Sync Clock", QColor(40, 120, 200), "Clock");
    Label_SyncClock = label(QStringLiteral("Label_SyncClock"), QStringLiteral("Sync"), strip);
    row->addWidget(Label_SyncClock);
    // The file tools: pictures with their caption under them.
    const auto captioned = [&](std::initializer_list<PictureButton *> pictures, QLabel *caption) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *line = new QHBoxLayout;
        for (PictureButton *p : pictures) {
            // picture() has already put the button in row. It is taken out first, so it lives only
            // in the caption column.
            row->removeWidget(p);
            line->addWidget(p);
        }
        column->addLayout(line);
        column->addWidget(caption, 0, Qt::AlignHCenter);
        // The column goes to the end of row, so a tool keeps its place only because captioned runs
        // right after its pictures are made.
        row->addLayout(column);
    };
    Image_DataLog = picture("Image_DataLog", "Data Log", QColor(60, 150, 90), "Log");
    captioned({Image_DataLog}, label(QStringLiteral("Label_DataLog"), QStringLiteral("Datalog"), strip));
    Image_Firmware = picture("Image_Firmware", "Upgrade", QColor(200, 110, 30), "FW");
    // Firmware and Auto ID take no caption and stay directly in row, in creation order.
    Image_AutoID = picture("Image_AutoID", "Auto ID", QColor(120, 80, 180), "Auto ID");
    Image_OpenGridSet =
        picture("Image_OpenGridSet", "Load File & Execute", QColor(90, 90, 90), "Open", 40, 40);
    Image_SaveGridSet = picture("Image_SaveGridSet", "Save Setting", QColor(90, 90, 90), "Save", 40, 40);
    Label_GridSetLog =
        label(QStringLiteral("Label_GridSetLog"), QStringLiteral("Grid Set(Load/Save)"), strip);
    captioned({Image_OpenGridSet, Image_SaveGridSet}, Label_GridSetLog);
    Image_QuarterLog = picture("Image_QuarterLog", "Quarter Log", QColor(30, 140, 140), "15 min");
    captioned({Image_QuarterLog},
              label(QStringLiteral("Label_QuarterLog"), QStringLiteral("Quarter log"), strip));
    Image_KavelSun = picture("Image_KavelSun", "Switch to SunSpec", QColor(220, 170, 0), "SunSpec");
    Image_SunKavel = picture("Image_SunKavel", "Switch to native map", QColor(160, 120, 0), "Native");
    // The stretch keeps the tools packed to the left when the strip is wider than they need.
    row->addStretch(1);
    // Set after all tools are in, so the strip's minimum size already covers them all when the
    // scroll area takes it.
    scroll->setWidget(strip);
    // The bar's painted background shows through the strip (setWidget made it opaque).
    strip->setAutoFillBackground(false);

    // Language pictures are children of the bar itself, not of the strip, so they never scroll
    // away. Each is a fixed 32 by 24 with no word-width check.
    auto language = [&](const char *name, const char *hint, const QColor &c, const char *text) {
        auto *b = new PictureButton(QLatin1String(name), QLatin1String(hint), Group_Top);
        b->setPicture(toolbarPicture(c, QLatin1String(text), 32, 24));
        b->setFixedSize(32, 24);
        bar->addWidget(b);
        return b;
    };
    Image_Country_USA = language("Image_Country_USA", "English", QColor(30, 60, 150), "EN");
    Image_Country_Genman = language("Image_Country_Genman", "German", QColor(40, 40, 40), "DE");
    Image_Country_French = language("Image_Country_French", "French", QColor(20, 70, 170), "FR");
    Label_SelectLanguage =
        label(QStringLiteral("Label_SelectLanguage"), QStringLiteral("English"), Group_Top);
    bar->addWidget(Label_SelectLanguage);
    // The help button is outside the layout, so it gets its size by hand here; its position is set
    // elsewhere.
    Btn_Help = new QPushButton(QStringLiteral("?"), Group_Top);
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    Btn_Help->setFixedWidth(28);
    Btn_Help->resize(28, Btn_Help->sizeHint().height());
    // Labels have no click signal, so presses on the fold labels reach this window through its
    // event filter. Each is sized to its hint because no layout sizes it.
    Label_TopRetract = label(QStringLiteral("Label_TopRetract"), QStringLiteral("_"), Group_Top);
    QFont fold = Label_TopRetract->font();
    fold.setPointSize(18);
    Label_TopRetract->setFont(fold);
    Label_LeftDownRetract = label(QStringLiteral("Label_LeftDownRetract"), QStringLiteral("<<"), Group_Top);
    for (QLabel *l : {Label_TopRetract, Label_LeftDownRetract}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        l->resize(l->sizeHint());
    }

    connect(OpenPort, &QToolButton::clicked, this, &TForm_Main::OpenPortClick);
    connect(ClosePortButton, &QToolButton::clicked, this, &TForm_Main::ClosePortClick);
    connect(Radio_ComWifi, &QRadioButton::clicked, this, &TForm_Main::Radio_ComWifiClick);
    connect(Radio_ComRS485, &QRadioButton::clicked, this, &TForm_Main::Radio_ComRS485Click);
    connect(Radio_ComSub1g, &QRadioButton::clicked, this, &TForm_Main::Radio_ComSub1gClick);
    connect(Radio_Sub1GDef900M, &QRadioButton::clicked, this, &TForm_Main::Radio_Sub1GDef900MClick);
    connect(Radio_Sub1GDef400M, &QRadioButton::clicked, this, &TForm_Main::Radio_Sub1GDef400MClick);
    connect(Image_SyncClock, &PictureButton::clicked, this, &TForm_Main::Image_SyncClockClick);
    connect(Btn_Help, &QPushButton::clicked, this, &TForm_Main::Btn_HelpClick);
    connect(Image_Country_USA, &PictureButton::clicked, this, &TForm_Main::Image_Country_USAClick);
    connect(Image_Country_Genman, &PictureButton::clicked, this, &TForm_Main::Image_Country_GenmanClick);
    connect(Image_Country_French, &PictureButton::clicked, this, &TForm_Main::Image_Country_FrenchClick);
}

// A fixed 140-pixel column: the ID range edits and scan button on top, the device tree under them
// taking the rest of the height.
void TForm_Main::buildLeftPanel() {
    Panel_LeftDown = new QWidget(this);
    Panel_LeftDown->setObjectName(QStringLiteral("Panel_LeftDown"));
    Panel_LeftDown->setFixedWidth(140);
    auto *col = new QVBoxLayout(Panel_LeftDown);
    col->setContentsMargins(2, 2, 2, 2);
    Panel1 = new QWidget(Panel_LeftDown);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    // One digits-only validator is shared by both edits. Because of "*", an empty edit is still
    // accepted and is only checked when the range is read.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Panel1);
    Edit_StartID = new QLineEdit(QStringLiteral("1"), Panel1);
    Edit_StartID->setObjectName(QStringLiteral("Edit_StartID"));
    Edit_EndID = new QLineEdit(QStringLiteral("32"), Panel1);
    Edit_EndID->setObjectName(QStringLiteral("Edit_EndID"));
    for (QLineEdit *e : {Edit_StartID, Edit_EndID}) {
        e->setValidator(digits);
        e->installEventFilter(this);
    }
    QLabel *startCaption = label(QStringLiteral("Label_StartID"), QStringLiteral("Start ID"), Panel1);
    QLabel *endCaption = label(QStringLiteral("Label_EndID"), QStringLiteral("End ID"), Panel1);
    SetCaptionTag(startCaption, 1);
    SetCaptionTag(endCaption, 1);
    grid->addWidget(startCaption, 0, 0);
    grid->addWidget(Edit_StartID, 0, 1);
    grid->addWidget(endCaption, 1, 0);
    grid->addWidget(Edit_EndID, 1, 1);
    Btn_ScanID = new QPushButton(QStringLiteral("Scan ID"), Panel1);
    Btn_ScanID->setObjectName(QStringLiteral("Btn_ScanID"));
    grid->addWidget(Btn_ScanID, 2, 0, 1, 2);
    col->addWidget(Panel1);
    TreeView = new QTreeWidget(Panel_LeftDown);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    // A double click chooses a device and must not also fold or unfold the node.
    TreeView->setExpandsOnDoubleClick(false);
    // Only the program selects: the node of the device chosen is the one that looks chosen, and a click or an
    // arrow key moves the keyboard cursor alone until a double click or Return chooses that node.
    TreeView->setSelectionMode(QAbstractItemView::NoSelection);
    col->addWidget(TreeView, 1);

    connect(Btn_ScanID, &QPushButton::clicked, this, &TForm_Main::Btn_ScanIDClick);
    // The clicked item is ignored: TreeViewDblClick reads the current item, which the click has
    // just made current.
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
    // Return or Enter on a device node chooses it as a double click does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        new QShortcut(
            QKeySequence(key), TreeView, this, [this] { TreeViewDblClick(); }, Qt::WidgetShortcut);
}

// Seven pages, each a sheet with a scroll area around a PageCanvas. Every scroll area is kept both
// in its named member and in PageScrolls, which pageBox indexes 0 to 6.
void TForm_Main::buildPages() {
    PageControl = new PageTabs(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const char *captions[7] = {"Main",     "Config9826", "Ctrl9826", "Config9743",
                               "Ctrl9743", "Config9918", "Ctrl9918"};
    QWidget **sheets[7] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4,
                           &TabSheet5, &TabSheet6, &TabSheet7};
    QScrollArea **scrolls[7] = {&Scroll_Page1, &Scroll_Page2, &Scroll_Page3, &Scroll_Page4,
                                &Scroll_Page5, &Scroll_Page6, &Scroll_Page7};
    for (int k = 0; k < 7; ++k) {
        auto *sheet = new QWidget(PageControl);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(k + 1));
        auto *lay = new QVBoxLayout(sheet);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(sheet);
        scroll->setObjectName(QStringLiteral("Scroll_Page%1").arg(k + 1));
        auto *canvas = new PageCanvas(scroll);
        canvas->setObjectName(QStringLiteral("Scroll_Page%1_Box").arg(k + 1));
        scroll->setWidget(canvas);
        // Not resizable: the canvas keeps the size fitChildren gives it, and the scroll area
        // scrolls over that size instead of fitting the canvas to the view.
        scroll->setWidgetResizable(false);
        lay->addWidget(scroll);
        PageControl->addTab(sheet, QLatin1String(captions[k]));
        *sheets[k] = sheet;
        *scrolls[k] = scroll;
        PageScrolls[static_cast<std::size_t>(k)] = scroll;
    }
    // The upgrade and Auto ID tabs come after the seven pages, at tab indexes 7 and 8. They have
    // no scroll area or canvas, so pageBox and pageOfBox never return them.
    Tab_Firmware = new QWidget(PageControl);
    Tab_Firmware->setObjectName(QStringLiteral("Tab_Firmware"));
    PageControl->addTab(Tab_Firmware, QStringLiteral("Upgrade"));
    Tab_AutoID = new QWidget(PageControl);
    Tab_AutoID->setObjectName(QStringLiteral("Tab_AutoID"));
    PageControl->addTab(Tab_AutoID, QStringLiteral("Auto ID"));
}

// Every catalog panel starts on page 0, hidden and collapsed, and is found later through Panels or
// by object name in PanelByName.
void TForm_Main::buildPanels() {
    // Panels whose title the language table translates (their title carries Tag 1; the panel's own Tag
    // is its expanded height).
    static const QSet<QString> translatedTitles = {"Group_GetDC1",
                                                   "Group_GetDC2",
                                                   "Group_GetVbus",
                                                   "Group_GetTotalBus",
                                                   "Group_RepoweringMode",
                                                   "Group_Insulation",
                                                   "Group_GroundCurr",
                                                   "Group_DcInj",
                                                   "Group_ReactivePower",
                                                   "Group_QUCtrl",
                                                   "Group_CosPCtrl",
                                                   "Group_ExtendCosphiP",
                                                   "Group_CosphiOfU",
                                                   "Group_QofP",
                                                   "Group_QofP_247",
                                                   "Group_QbyNight",
                                                   "Group_VoltageSuppression"};
    QWidget *home = pageBox(0);
    for (const PanelInfo &info : PanelCatalog()) {
        auto *p = new GroupPanel(QString::fromUtf8(info.Name), QString::fromUtf8(info.Caption), info.Tag,
                                 info.Width, home);
        if (translatedTitles.contains(p->objectName()))
            p->setProperty(TitleTagProperty, 1);
        p->setSection(QString::fromUtf8(info.Section));
        p->setPanelHeight(CollapsedHeight);
        p->hide();
        // Every panel gets the same callback, but buildDeferredParts runs its build only the first
        // time; later first shows return at once.
        p->setBeforeFirstShow([this] { buildDeferredParts(); });
        Panels.push_back(p);
        PanelByName.insert(p->objectName(), p);
    }
    GroupPanel *debug = panel(QStringLiteral("Group_Debug"));
    List_Event = new QTextEdit(debug);
    List_Event->setObjectName(QStringLiteral("List_Event"));
    List_Event->setReadOnly(true);
    // The log fills the debug panel below its title, inset 4 pixels, with the expanded height
    // taken from the panel's tag. For example, a tag of 200 with a 20-pixel title gives y 22 and
    // height 174.
    List_Event->setGeometry(4, GroupPanel::TitleHeight + 2, debug->width() - 8,
                            debug->tag() - GroupPanel::TitleHeight - 6);
}

void TForm_Main::buildStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    // Twelve panels with these pixel widths, named StatusPanel0 to StatusPanel11 for lookup.
    StatusPanels = new StatusPanelRows({45, 75, 85, 90, 100, 160, 240, 100, 120, 200, 50, 150}, StatusBar);
    for (int i = 0; i < StatusPanels->count(); ++i)
        StatusPanels->panel(i)->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusBar->addWidget(StatusPanels, 1);
}

// ---------------------------------------------------------------- lookups

GroupPanel *TForm_Main::panel(const QString &name) const {
    // An unknown name gives nullptr.
    return PanelByName.value(name, nullptr);
}

// Returns the canvas inside page k's scroll area, or nullptr outside 0 to 6.
QWidget *TForm_Main::pageBox(int k) const {
    if (k < 0 || k >= 7)
        return nullptr;
    return PageScrolls[static_cast<std::size_t>(k)]->widget();
}

// The reverse of pageBox: -1 for null, for the upgrade and Auto ID tabs, or for any widget that is
// not a page canvas.
int TForm_Main::pageOfBox(const QWidget *w) const {
    for (int k = 0; k < 7; ++k)
        if (w && pageBox(k) == w)
            return k;
    return -1;
}

// An index out of range gives an empty string, not an error.
QString TForm_Main::statusText(int panel) const {
    if (panel < 0 || panel >= StatusPanels->count())
        return QString();
    return StatusPanels->panel(panel)->fullText();
}

void TForm_Main::setStatusNote(int panel, const QString &note) {
    if (panel >= 0 && panel < StatusPanels->count())
        StatusPanels->panel(panel)->setNote(note);
}

// With no item chosen (index -1) the name is empty, whatever text the combo shows.
QString TForm_Main::chosenModeName() const {
    return Combo_SelectMode->currentIndex() >= 0 ? Combo_SelectMode->currentText() : QString();
}

std::vector<QWidget *> TForm_Main::lineControls() const {
    // A language picture closes the window to restart the program, which would stop a run mid-way. The
    // strip's tools queue commands or ask for a code or a period, and the ID range edits and the help
    // button can show a message box: a box opened inside a step's waits holds the step until answered.
    return {Combo_SelectMode,
            Btn_ScanID,
            ClosePortButton,
            OpenPort,
            Image_Firmware,
            Image_AutoID,
            TreeView,
            Image_Country_USA,
            Image_Country_Genman,
            Image_Country_French,
            Image_SyncClock,
            Image_DataLog,
            Image_OpenGridSet,
            Image_SaveGridSet,
            Image_QuarterLog,
            Image_KavelSun,
            Image_SunKavel,
            Btn_Help,
            Edit_StartID,
            Edit_EndID};
}

// DeferredParts is cleared before it runs, so a panel first shown during the build returns here at
// once instead of building again. Registrations made during the build are not queued, because
// DeferredParts is already null. Only those made after installation, before the build, are
// replayed, so they win over whatever the build put in the same slots.
void TForm_Main::buildDeferredParts() {
    if (!DeferredParts)
        return;
    std::exchange(DeferredParts, nullptr)();
    for (auto &[slot, fn] : std::exchange(LaterItems, {}))
        RegisterPollItem(slot, std::move(fn));
    for (auto &[code, fn] : std::exchange(LaterCommands, {}))
        RegisterCommand(code, std::move(fn));
}

// The callbacks capture this window, so an environment must not be used after the window is gone.
// Write access is false when the window has no page layouts.
PageEnv TForm_Main::pageEnv() {
    PageEnv env;
    env.Root = this;
    env.Bus = &Bus;
    env.Device = this;
    env.Cache = &SharedWords;
    env.BroadcastChosen = [this] { return broadcastChosen(); };
    env.PressTarget = [this] { return pressTarget(); };
    // The same rule as the page access prompt: design mode, or a family code entered or asked for now.
    env.WriteAccess = [this] {
        PageLayouts *layouts = PageLayoutsOf(*this);
        return layouts && layouts->CheckPageAccess() == 1;
    };
    env.StatusText = [this](int panel, const QString &text) { setStatusText(panel, text); };
    env.ReadStatusText = [this](int panel, const QString &text) { showReadStatus(panel, text); };
    env.RegisterPollItem = [this](PollSlot slot, PollItemFn fn) { RegisterPollItem(slot, std::move(fn)); };
    return env;
}

// ConfigRoot is joined without a separator, so it must already end in one.
QString TForm_Main::ProfilePath() const {
    return ConfigRoot + QStringLiteral("profile/PreviousSet") + QLatin1String(ConfigFileExtension);
}

bool TForm_Main::connected() const {
    return ConnectionOpen;
}

bool TForm_Main::broadcastChosen() const {
    return Radio_CmdBroadcast->isChecked();
}

// While a selection is pending there is no target, so a press goes neither to the device being
// left nor to the one not yet applied.
std::optional<std::uint8_t> TForm_Main::pressTarget() const {
    if (PendingSelection.Index >= 0)
        return std::nullopt;
    return selectedDevice();
}

// TCP always targets 255. Otherwise the chosen ID is used; with no choice, MeterBorrowsFrom if
// set, else the bus's current slave ID.
std::uint8_t TForm_Main::selectedDevice() const {
    if (Bus.TransportMode == TransportTcp)
        return 255;
    if (SelectedId)
        return *SelectedId;
    return MeterBorrowsFrom ? *MeterBorrowsFrom : Bus.CurrentSlaveId;
}

// A pending selection counts before the chosen ID, so ExeSelectInv compares against the device
// about to take effect. -1 means no device.
int TForm_Main::commandTarget() const {
    // Over TCP the module answers for every request; there is no tree to choose from.
    if (Bus.TransportMode == TransportTcp)
        return -1;
    if (PendingSelection.Index >= 0 && PendingSelection.Index < DeviceList.Count)
        return DeviceList.Ids[static_cast<std::size_t>(PendingSelection.Index)];
    return SelectedId ? *SelectedId : -1;
}

// Resets every DeviceState field to its default except MonitorOptions, and marks the fields as
// read from no device.
void TForm_Main::forgetDeviceFields() {
    DeviceState forgotten;
    forgotten.MonitorOptions = MonitorOptions;
    forgotten.FieldsReadFrom = NoDevice;
    static_cast<DeviceState &>(*this) = forgotten;
}

// ---------------------------------------------------------------- LinkHost

void TForm_Main::setStatusText(int panel, const QString &text) {
    // Indexes out of range are ignored silently.
    if (panel >= 0 && panel < StatusPanels->count())
        StatusPanels->panel(panel)->setFullText(text);
}

// The clearing callback is registered only the first time a panel shows a read text, while the
// property is still unset. Afterwards the property stays valid, an empty string after clearing, so
// the callback is not added again.
void TForm_Main::showReadStatus(int panel, const QString &text) {
    if (panel < 0 || panel >= StatusPanels->count())
        return;
    // The panel keeps the text a read wrote; forgetting the device clears it unless another text (a log's
    // end) has replaced it since.
    static const char *const ReadStatusProperty = "hvnReadStatus";
    StatusPanel *p = StatusPanels->panel(panel);
    if (!p->property(ReadStatusProperty).isValid())
        ShowsDeviceState(p, [p] {
            const QString read = p->property(ReadStatusProperty).toString();
            if (!read.isEmpty() && p->fullText() == read)
                p->setFullText(QString());
            p->setProperty(ReadStatusProperty, QString());
        });
    p->setProperty(ReadStatusProperty, text);
    p->setFullText(text);
}

// The debug panel counts as shown when it is 50 pixels or taller; a missing panel counts as
// hidden.
bool TForm_Main::frameLogShown() const {
    const GroupPanel *debug = panel(QStringLiteral("Group_Debug"));
    return debug && debug->height() >= 50;
}

void TForm_Main::appendLogLine(const QString &line) {
    AppendLogLine(List_Event, line);
}

void TForm_Main::relabel(ValueColour from, ValueColour to, bool paint) {
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (GetValueColour(l) != from)
            continue;
        l->setText(QStringLiteral("??"));
        if (paint)
            SetValueColour(l, to);
    }
}

// Only blue value labels are marked stale, and status panel 0 is emptied.
void TForm_Main::markValuesStale() {
    for (QLabel *l : findChildren<QLabel *>())
        if (GetValueColour(l) == ValueColour::Blue)
            MarkStale(l);
    setStatusText(0, QString());
}

void TForm_Main::markValuesRecovered() {
    relabel(ValueColour::Red, ValueColour::Blue, true);
}

// ---------------------------------------------------------------- hooks

void TForm_Main::RegisterPollItem(PollSlot slot, PollItemFn fn) {
    // A slot outside 0 to PollSlotCount-1 is dropped without notice.
    const int i = static_cast<int>(slot);
    if (i < 0 || i >= PollSlotCount)
        return;
    // Queued only after installation while the deferred build is pending, so buildDeferredParts
    // can register it again after the build. The copy is taken before fn is moved into the slot.
    if (PartsInstalled && DeferredParts)
        LaterItems.emplace_back(slot, fn);
    // A later registration replaces the earlier one in the same slot.
    PollItems[static_cast<std::size_t>(i)] = std::move(fn);
}

bool TForm_Main::hasPollItem(PollSlot slot) const {
    const int i = static_cast<int>(slot);
    return i >= 0 && i < PollSlotCount && static_cast<bool>(PollItems[static_cast<std::size_t>(i)]);
}

// As with poll items, the command is queued before it is moved in, and a code registered again
// replaces the earlier function.
void TForm_Main::RegisterCommand(int code, CommandFn fn) {
    if (PartsInstalled && DeferredParts)
        LaterCommands.emplace_back(code, fn);
    Commands[code] = std::move(fn);
}

void TForm_Main::ShowWait() {
    // The wait form is centred on the window's centre, mapped to screen coordinates, using its
    // current size.
    const QPoint centre = mapToGlobal(rect().center());
    Form_wait->move(centre - QPoint(Form_wait->width() / 2, Form_wait->height() / 2));
    Form_wait->show();
}

void TForm_Main::CloseWait() {
    // The text is cleared on hiding, so the next ShowWait starts without the old message.
    Form_wait->setWaitText(QString());
    Form_wait->hide();
}

} // namespace hvn
