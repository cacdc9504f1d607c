#include "panels/panel_builder.h"

#include "panels/group_panel.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace hvn {

namespace {

QGridLayout *gridOf(QWidget *w, int top) {
    if (auto *g = qobject_cast<QGridLayout *>(w->layout()))
        return g;
    auto *g = new QGridLayout(w);
    g->setContentsMargins(6, top, 6, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    g->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return g;
}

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

// Items set without a signal and none chosen, so no write is queued and no item shows a value not read.
QComboBox *makeCombo(const ChoiceTable &items, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    const QSignalBlocker block(combo);
    for (const Choice &c : items)
        combo->addItem(c.Text);
    combo->setCurrentIndex(-1);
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
    }
    return nullptr;
}

} // namespace

bool BuildPanelControls(const PanelLayout &layout, QWidget *panel) {
    QHash<QString, QWidget *> boxes;
    QHash<QString, QButtonGroup *> groups;
    for (const LayoutCell &c : layout.Cells) {
        QWidget *parent = panel;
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
        if (c.Width > 0)
            w->setFixedWidth(c.Width);
        if (c.Kind == CellKind::Box)
            boxes.insert(c.Name, w);
        if (c.Kind == CellKind::Radio && !c.RadioGroup.isEmpty()) {
            QButtonGroup *&g = groups[c.RadioGroup];
            if (!g)
                g = new QButtonGroup(panel);
            g->addButton(static_cast<QRadioButton *>(w));
        }
        if (c.Pixel.isNull())
            gridOf(parent, top)->addWidget(w, c.Row, c.Column, 1, c.ColumnSpan);
        else
            w->setGeometry(c.Pixel);
        if (c.Hidden)
            w->hide();
    }
    return true;
}

} // namespace hvn
