/*
 * Lays out the status bar. Each StatusPanel elides its full text to the width QLabel leaves for
 * text and puts the full text, when cut, and its note in the tooltip, redoing this on every text,
 * note or resize. StatusPanelRows makes one panel per defined width and, on each resize, places
 * them in one row while the width after gaps is at least 85% of the defined total; otherwise it
 * splits them into two rows at the most even point and shrinks a row that is still too wide.
 */
#include "mainwindow/status_bar.h"

#include <QFontMetrics>
#include <algorithm>
#include <numeric>

namespace hvn {

namespace {

constexpr int Gap = 4;
// Squeezed further than this, one row cuts most texts: two rows read better.
constexpr double NarrowestOneRow = 0.85;

// Sums the half-open range [from, to) of widths.
int sum(const std::vector<int> &widths, std::size_t from, std::size_t to) {
    return std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(from),
                           widths.begin() + static_cast<std::ptrdiff_t>(to), 0);
}

// The first panel of the second row: the split that leaves the wider row narrowest.
std::size_t secondRowStart(const std::vector<int> &widths) {
    // Example: widths 100, 300, 200 (total 600): k=1 gives max(100, 500) = 500 and k=2 gives
    // max(400, 200) = 400, so the second row starts at 2. The strict comparison keeps the earliest
    // split on a tie, and a single width returns 1.
    const int total = sum(widths, 0, widths.size());
    std::size_t best = 1;
    int bestWidest = total;
    for (std::size_t k = 1; k < widths.size(); ++k) {
        const int first = sum(widths, 0, k);
        const int widest = std::max(first, total - first);
        if (widest < bestWidest) {
            bestWidest = widest;
            best = k;
        }
    }
    return best;
}

} // namespace

StatusPanel::StatusPanel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::StyledPanel);
}

void StatusPanel::setFullText(const QString &text) {
    Full = text;
    refresh();
}

void StatusPanel::setNote(const QString &note) {
    Note = note;
    refresh();
}

void StatusPanel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refresh();
}

void StatusPanel::refresh() {
    const QFontMetrics fm = fontMetrics();
    // Where QLabel draws its text: inside the frame and margin, after the indent its frame implies.
    const int indent = this->indent() >= 0
                           ? this->indent()
                           : (frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    // Clamped at 0 so a panel narrower than its frame elides to nothing rather than to a negative
    // width.
    const int room = std::max(0, contentsRect().width() - 2 * margin() - indent);
    const QString shown = fm.elidedText(Full, Qt::ElideRight, room);
    QLabel::setText(shown);
    QStringList tip;
    if (shown != Full)
        tip << Full;
    if (!Note.isEmpty())
        tip << Note;
    setToolTip(tip.join(QLatin1Char('\n')));
}

StatusPanelRows::StatusPanelRows(const std::vector<int> &widths, QWidget *parent)
    : QWidget(parent), Widths(widths) {
    for (std::size_t i = 0; i < Widths.size(); ++i)
        Panels.push_back(new StatusPanel(this));
    arrange();
}

int StatusPanelRows::rowHeight() const {
    // Uses the first panel, so the widths must not be empty.
    const StatusPanel *p = Panels.front();
    return p->fontMetrics().height() + 2 * (p->frameWidth() + p->margin()) + 2;
}

QSize StatusPanelRows::sizeHint() const {
    return {sum(Widths, 0, Widths.size()) + Gap * static_cast<int>(Widths.size() - 1), height()};
}

// The bar never makes the window wider: the panels follow the width they get.
QSize StatusPanelRows::minimumSizeHint() const {
    return {0, height()};
}

void StatusPanelRows::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

void StatusPanelRows::arrange() {
    const std::size_t n = Widths.size();
    const int total = sum(Widths, 0, n);
    // Example: widths 100, 300, 200 with two gaps of 4: at width 520, 512 >= 510 keeps one row; at
    // 500, 492 < 510 gives two rows.
    const bool oneRow = width() - Gap * static_cast<int>(n - 1) >= NarrowestOneRow * total;
    const std::size_t split = oneRow ? n : secondRowStart(Widths);
    const int h = rowHeight();
    int y = 0;
    for (const auto &[from, to] : {std::pair{std::size_t{0}, split}, std::pair{split, n}}) {
        // In one-row mode the second pair is empty and is skipped.
        if (from == to)
            continue;
        const int defined = sum(Widths, from, to);
        const int room = width() - Gap * static_cast<int>(to - from - 1);
        int x = 0;
        for (std::size_t i = from; i < to; ++i) {
            // A row wider than its room is scaled: width 300 in a room of 300 for a defined 400
            // becomes 225. Each panel keeps at least 1 pixel, and integer division can leave the
            // row a few pixels short.
            const int w = room >= defined ? Widths[i] : std::max(1, Widths[i] * room / defined);
            Panels[i]->setGeometry(x, y, w, h);
            x += w + Gap;
        }
        y += h + Gap;
    }
    // The last gap is taken off: one row is h high, two rows 2h + 4.
    setFixedHeight(y - Gap);
}

} // namespace hvn
