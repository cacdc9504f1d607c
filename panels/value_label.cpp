#include "panels/value_label.h"

#include <QPalette>
#include <QVariant>

namespace hvn {

namespace {
const char *const ColourProperty = "hvnValueColour";
const char *const TagProperty = "Tag";

QColor colourOf(ValueColour c) {
    switch (c) {
    case ValueColour::Blue:
        return QColor(0, 0, 255);
    case ValueColour::Red:
        return QColor(255, 0, 0);
    case ValueColour::Green:
        return QColor(0, 128, 0);
    case ValueColour::None:
        break;
    }
    return QColor();
}
} // namespace

void SetValueColour(QLabel *label, ValueColour colour) {
    label->setProperty(ColourProperty, static_cast<int>(colour));
    QPalette pal = label->palette();
    if (colour == ValueColour::None) {
        label->setPalette(QPalette());
        return;
    }
    pal.setColor(QPalette::WindowText, colourOf(colour));
    label->setPalette(pal);
}

ValueColour GetValueColour(const QLabel *label) {
    const QVariant v = label->property(ColourProperty);
    return v.isValid() ? static_cast<ValueColour>(v.toInt()) : ValueColour::None;
}

void ShowValue(QLabel *label, const QString &text) {
    label->setText(text);
    SetValueColour(label, ValueColour::Blue);
}

void MarkQueued(QLabel *label) {
    SetValueColour(label, ValueColour::Red);
}

ValueLabel::ValueLabel(QWidget *parent, const QString &text) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    SetValueColour(this, ValueColour::Blue);
}

void SetCaptionTag(QWidget *w, int tag) {
    w->setProperty(TagProperty, tag);
}

int CaptionTag(const QWidget *w) {
    const QVariant v = w->property(TagProperty);
    return v.isValid() ? v.toInt() : 0;
}

} // namespace hvn
