#pragma once
// A group panel: a framed box with a painted title strip across its top. Its Tag holds the expanded
// height; a panel whose height equals its Tag and that sits in a page box stands on that page.
#include <QFrame>
#include <QString>
#include <functional>

namespace hvn {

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int Tag;
    QString Caption;
    QString Section;
    std::function<void()> BeforeFirstShow;
};

} // namespace hvn
