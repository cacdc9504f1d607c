#include "panels/panel_builder.h"

#include "panels/group_panel.h"
#include "panels/picture_button.h"
#include "panels/reactive_sign.h"
#include "panels/value_label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>

namespace hvn {

namespace {

constexpr int GridSpacing = 6;
constexpr int TightestSpacing = 2;
constexpr int GridMargin = 6;
constexpr int TightestMargin = 2;

// A grid that closes the gaps between its columns, then its side margins, when its panel is too narrow
// for them, and opens them again when the panel is wide enough.
class FitGrid : public QGridLayout {
public:
    using QGridLayout::QGridLayout;

    void setGeometry(const QRect &r) override {
        const int gaps = std::max(0, columnCount() - 1);
        int left = 0, top = 0, right = 0, bottom = 0;
        getContentsMargins(&left, &top, &right, &bottom);
        const int bare = minimumSize().width() - gaps * horizontalSpacing() - left - right;
        const int over = bare + gaps * GridSpacing + 2 * GridMargin - r.width();
        int spacing = GridSpacing, margin = GridMargin;
        if (over > 0 && gaps > 0)
            spacing = std::max(TightestSpacing, GridSpacing - (over + gaps - 1) / gaps);
        const int still = over - gaps * (GridSpacing - spacing);
        if (still > 0)
            margin = std::max(TightestMargin, GridMargin - (still + 1) / 2);
        if (spacing != horizontalSpacing())
            setHorizontalSpacing(spacing);
        if (margin != left || margin != right)
            setContentsMargins(margin, top, margin, bottom);
        QGridLayout::setGeometry(r);
    }
};

QGridLayout *gridOf(QWidget *w, int top) {
    if (auto *g = qobject_cast<QGridLayout *>(w->layout()))
        return g;
    auto *g = new FitGrid(w);
    g->setContentsMargins(GridMargin, top, GridMargin, 4);
    g->setHorizontalSpacing(GridSpacing);
    g->setVerticalSpacing(2);
    // Rows keep their heights at the top: a vertical alignment would squeeze them to the grid's
    // maximum height; an empty stretching row below them takes what the panel has to spare.
    g->setAlignment(Qt::AlignLeft);
    return g;
}

bool isCaption(const QWidget *w) {
    return qobject_cast<const QLabel *>(w) && !qobject_cast<const ValueLabel *>(w);
}

struct GridPlace {
    QLayoutItem *Item;
    int Row, Column, RowSpan, ColumnSpan;
};

// A panel too narrow for its rows at the tightest spacing shows each row's caption above the row's
// values: the caption spans the row, the values move one column to the left.
void stackCaptions(QGridLayout *grid, int panelWidth) {
    const int gaps = std::max(0, grid->columnCount() - 1);
    int left = 0, top = 0, right = 0, bottom = 0;
    grid->getContentsMargins(&left, &top, &right, &bottom);
    if (grid->minimumSize().width() - gaps * (grid->horizontalSpacing() - TightestSpacing) -
            (left + right - 2 * TightestMargin) <=
        panelWidth)
        return;
    std::vector<GridPlace> places;
    for (int i = 0; i < grid->count(); ++i) {
        GridPlace p{grid->itemAt(i), 0, 0, 0, 0};
        grid->getItemPosition(i, &p.Row, &p.Column, &p.RowSpan, &p.ColumnSpan);
        places.push_back(p);
    }
    QSet<int> valueRows; // rows with something beside column 0
    for (const GridPlace &p : places) {
        if (p.Column == 0 && (!isCaption(p.Item->widget()) || p.ColumnSpan != 1))
            return; // column 0 holds more than captions: the rows keep their shape
        if (p.Column > 0)
            valueRows.insert(p.Row);
    }
    QSet<int> captionRows;
    for (const GridPlace &p : places)
        if (p.Column == 0 && valueRows.contains(p.Row))
            captionRows.insert(p.Row);
    const int columns = grid->columnCount();
    if (columns < 2 || captionRows.isEmpty())
        return;
    while (grid->count() > 0)
        grid->takeAt(0);
    for (const GridPlace &p : places) {
        int below = 0; // rows added above this one
        for (int r : captionRows)
            below += r < p.Row || (r == p.Row && p.Column > 0) ? 1 : 0;
        if (p.Column == 0)
            grid->addItem(p.Item, p.Row + below, 0, 1, columns - 1);
        else
            grid->addItem(p.Item, p.Row + below, p.Column - 1, p.RowSpan, p.ColumnSpan);
    }
}

// A caption that may wrap (a translated one may be longer than the English): on one line where its grid
// has room, wrapped at its spaces where it has not, and never narrower than its longest word.
class WrapCaption : public QLabel {
public:
    WrapCaption(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

    QSize sizeHint() const override { return {textWidth(text()), QLabel::sizeHint().height()}; }

    QSize minimumSizeHint() const override {
        int widest = 0;
        for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, textWidth(word));
        return {widest, QLabel::minimumSizeHint().height()};
    }

private:
    int textWidth(const QString &t) const {
        const QMargins m = contentsMargins();
        // The bounding box, as the label lays its text out, not the advance: a glyph may stand past it.
        const QRect line =
            fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextWordWrap, t);
        return line.width() + m.left() + m.right() + 2 * margin();
    }
};

void paintText(QWidget *w, unsigned rgb) {
    if (rgb == 0)
        return;
    QPalette pal = w->palette();
    const QColor c(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                   static_cast<int>(rgb & 0xFF));
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// An area painted by its cell's hook.
class DrawingArea : public QWidget {
public:
    DrawingArea(std::function<void(QPainter &, const QWidget &)> draw, QWidget *parent)
        : QWidget(parent), Draw(std::move(draw)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        if (!Draw)
            return;
        QPainter p(this);
        Draw(p, *this);
    }

private:
    std::function<void(QPainter &, const QWidget &)> Draw;
};

// Keeps a cell placed at a pixel rectangle from running past its parent's right edge: a panel or box
// that is narrower than the cell's rectangle (a narrow variant) cuts the cell there, and gives it its
// width back once it is wide enough. A cell wholly beyond the right edge, or below the expanded height,
// is hidden until its parent grows to reach it, so nothing stays shown where no one can see it.
class ClipToParent : public QObject {
public:
    explicit ClipToParent(QWidget *cell) : QObject(cell), Cell(cell), Wanted(cell->width()) {
        cell->installEventFilter(this);
        cell->parentWidget()->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const bool resized = event->type() == QEvent::Resize;
        if (watched == Cell && resized && Cell->width() != Clipped)
            Wanted = Cell->width();
        if (resized || (watched == Cell && event->type() == QEvent::Move))
            fit();
        // A cell shown while out of reach is parked again once the show is done.
        if (watched == Cell && event->type() == QEvent::Show && outOfReach())
            QMetaObject::invokeMethod(
                this, [this] { fit(); }, Qt::QueuedConnection);
        return false;
    }

private:
    int reachableHeight() const {
        const QWidget *parent = Cell->parentWidget();
        // A scrolling body brings every row into view, however far down it stands.
        if (qobject_cast<const ScrollBody *>(parent))
            return QWIDGETSIZE_MAX;
        if (const auto *panel = qobject_cast<const GroupPanel *>(parent))
            return std::max(panel->height(), panel->tag());
        return parent->height();
    }

    bool outOfReach() const {
        return Cell->x() >= Cell->parentWidget()->width() || Cell->y() >= reachableHeight();
    }

    void fit() {
        if (outOfReach()) {
            if (!Cell->isHidden()) {
                Parked = true;
                Cell->hide();
            }
            return;
        }
        if (Parked) {
            Parked = false;
            Cell->show();
        }
        const int room = Cell->parentWidget()->width() - Cell->x();
        const int width = std::min(Wanted, room);
        if (width == Cell->width())
            return;
        Clipped = width;
        Cell->resize(width, Cell->height());
    }

    QWidget *Cell;
    int Wanted;
    int Clipped = -1;
    bool Parked = false;
};

// A typed value needs less room than the width a cell asks for: in a narrow panel an edit gives up
// width before the captions beside it do.
constexpr int NarrowestEdit = 36;

void applyWidth(QWidget *w, const LayoutCell &c) {
    if (c.Width <= 0)
        return;
    if (c.Kind == CellKind::Edit && c.Pixel.isNull()) {
        w->setMinimumWidth(std::min(c.Width, NarrowestEdit));
        w->setMaximumWidth(c.Width);
        return;
    }
    w->setFixedWidth(c.Width);
}

// Items set without a signal and none chosen, so no write is queued and no item shows a value not read.
QComboBox *makeCombo(const ChoiceTable &items, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    const QSignalBlocker block(combo);
    for (const Choice &c : items)
        combo->addItem(c.Text);
    combo->setCurrentIndex(-1);
    // The grid never squeezes a choice below the width its longest item needs.
    combo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return combo;
}

QLabel *makeFlag(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    SetFlagColour(l, FlagColour::Silver);
    return l;
}

QWidget *makeControl(const LayoutCell &c, QWidget *parent) {
    switch (c.Kind) {
    case CellKind::Caption:
        if (c.Translated && c.Pixel.isNull())
            return new WrapCaption(c.Text, parent);
        [[fallthrough]];
    case CellKind::Separator: {
        auto *l = new QLabel(
            c.Kind == CellKind::Separator && c.Text.isEmpty() ? QStringLiteral(" / ") : c.Text, parent);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case CellKind::Value:
        return new ValueLabel(parent, c.Text.isEmpty() ? QStringLiteral("??") : c.Text);
    case CellKind::Edit: {
        auto *e = new QLineEdit(parent);
        e->setText(c.Text);
        return e;
    }
    case CellKind::Radio:
        return new QRadioButton(c.Text, parent);
    case CellKind::Check:
        return new QCheckBox(c.Text, parent);
    case CellKind::Button:
        return new QPushButton(c.Text, parent);
    case CellKind::Combo:
        return makeCombo(c.Items, parent);
    case CellKind::Picture:
        return new PictureButton(c.Name, c.Text, parent);
    case CellKind::Box:
        return new QGroupBox(c.Text, parent);
    case CellKind::Flag:
        return makeFlag(c.Text, parent);
    case CellKind::Drawing:
        return new DrawingArea(c.Draw, parent);
    case CellKind::Selector:
        return new IndCapSelector(parent);
    }
    return nullptr;
}

// A cell placed on the title strip stays there while the content below it scrolls.
bool onTitleStrip(const LayoutCell &c) {
    return !c.Pixel.isNull() && c.Parent.isEmpty() && c.Pixel.bottom() < GroupPanel::TitleHeight;
}

} // namespace

bool BuildPanelControls(const PanelLayout &layout, QWidget *panel) {
    auto *group = qobject_cast<GroupPanel *>(panel);
    QWidget *root = layout.Scrolls && group ? group->scrollBody() : panel;
    QHash<QString, QWidget *> boxes;
    QHash<QString, QButtonGroup *> groups;
    for (const LayoutCell &c : layout.Cells) {
        QWidget *parent = onTitleStrip(c) ? panel : root;
        int top = GroupPanel::TitleHeight + 2;
        if (!c.Parent.isEmpty()) {
            parent = boxes.value(c.Parent);
            if (!parent)
                return false;
            top = 4;
        }
        QWidget *w = makeControl(c, parent);
        if (!c.Name.isEmpty())
            w->setObjectName(c.Name);
        if (c.Translated)
            SetCaptionTag(w, 1);
        paintText(w, c.Colour);
        applyWidth(w, c);
        if (c.Kind == CellKind::Box)
            boxes.insert(c.Name, w);
        if (c.Kind == CellKind::Radio && !c.RadioGroup.isEmpty()) {
            QButtonGroup *&g = groups[c.RadioGroup];
            if (!g)
                g = new QButtonGroup(panel);
            g->addButton(static_cast<QRadioButton *>(w));
        }
        // A selector keeps its own small size; aligned, it does not cap its column's width below what
        // the captions and values above and below it need.
        const Qt::Alignment align = c.Kind == CellKind::Selector ? Qt::AlignLeft : Qt::Alignment();
        if (c.Pixel.isNull())
            gridOf(parent, top)->addWidget(w, c.Row, c.Column, 1, c.ColumnSpan, align);
        if (c.Hidden)
            w->hide();
        if (!c.Pixel.isNull()) {
            w->setGeometry(c.Pixel);
            new ClipToParent(w);
        }
    }
    QList<QWidget *> grids = boxes.values();
    grids << root;
    for (QWidget *w : grids)
        if (auto *grid = qobject_cast<QGridLayout *>(w->layout()))
            grid->setRowStretch(grid->rowCount(), 1);
    if (auto *grid = qobject_cast<QGridLayout *>(root->layout()))
        stackCaptions(grid, root->width());
    return true;
}

} // namespace hvn
