#pragma once
// A group panel: a framed box with a painted title strip across its top. Its Tag holds the expanded
// height; a panel whose height equals its Tag and that sits in a page box stands on that page.
#include <QFrame>
#include <QString>
#include <functional>

class QScrollBar;

namespace hvn {

// The content of a group panel taller than its expanded height. It has the panel's coordinates while
// unscrolled and shows through a window below the title strip.
class ScrollBody : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class GroupPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    static constexpr int TitleHeight = 30;

    GroupPanel(const QString &name, const QString &caption, int tag, int width, QWidget *parent = nullptr);

    int tag() const { return Tag; }
    void setTag(int t) { Tag = t; }
    QString caption() const { return Caption; }
    void setCaption(const QString &c);
    // The section of the page layout files; empty for panels no layout stores.
    QString section() const { return Section; }
    void setSection(const QString &s) { Section = s; }
    // Height set on its own (the width stays).
    void setPanelHeight(int h) { resize(width(), h); }
    // True when the point (in panel coordinates) lies on the title strip, by which design mode drags.
    bool onTitle(const QPoint &p) const { return p.y() >= 0 && p.y() < TitleHeight; }
    // Runs once, before the panel is first shown: its controls may be built only then.
    void setBeforeFirstShow(std::function<void()> run) { BeforeFirstShow = std::move(run); }
    void setVisible(bool visible) override;
    // The widget to build content into that may be taller than the expanded height: it scrolls inside
    // the panel, below the title strip, so the panel keeps its height on the page. Made on first call.
    QWidget *scrollBody();
    // The scroll body, or nullptr while the panel has none.
    QWidget *scrollingBody() const { return Body; }
    // Nullptr while the panel has no scroll body.
    QScrollBar *scrollBar() const { return Bar; }
    // Scrolls the body the least that shows the rectangle (body coordinates) whole in its window, or its
    // top where it is taller than the window.
    void showInBody(const QRect &r);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int contentBottom() const;
    void fitBody();

    int Tag;
    QString Caption;
    QString Section;
    std::function<void()> BeforeFirstShow;
    QWidget *View = nullptr;
    ScrollBody *Body = nullptr;
    QScrollBar *Bar = nullptr;
    bool Fitting = false;
};

} // namespace hvn
