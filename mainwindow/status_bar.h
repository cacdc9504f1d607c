#pragma once
// The status bar's panels. Each keeps a fixed size between two window resizes, so a text that changes at
// every transaction repaints its own panel and never lays the bar out again. A text too long for its
// panel is cut with "…" and shown whole in the panel's tooltip.
#include <QLabel>
#include <QString>
#include <vector>

namespace hvn {

class StatusPanel : public QLabel {
public:
    explicit StatusPanel(QWidget *parent);

    void setFullText(const QString &text);
    const QString &fullText() const { return Full; }
    // A line the tooltip keeps whatever the panel shows.
    void setNote(const QString &note);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString Full;
    QString Note;
};

// The panels side by side at the widths of the window definition while they fit; otherwise in two rows,
// a row that is still too wide narrowed in proportion.
class StatusPanelRows : public QWidget {
public:
    StatusPanelRows(const std::vector<int> &widths, QWidget *parent);

    StatusPanel *panel(int i) const { return Panels[static_cast<std::size_t>(i)]; }
    int count() const { return static_cast<int>(Panels.size()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    int rowHeight() const;

    std::vector<int> Widths;
    std::vector<StatusPanel *> Panels;
};

} // namespace hvn
