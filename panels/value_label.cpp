#include "panels/value_label.h"

#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <vector>

namespace hvn {

namespace {
const char *const ColourProperty = "hvnValueColour";
const char *const TagProperty = "Tag";
const char *const FlagProperty = "hvnFlagColour";
const char *const StaleProperty = "hvnStale";
const char *const HoldProperty = "hvnHoldValues";
const QString StaleText = QStringLiteral("??");

// The labels marked stale and not yet refilled (one GUI thread).
std::vector<QPointer<QLabel>> &staleLabels() {
    static std::vector<QPointer<QLabel>> labels;
    return labels;
}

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

bool heldIn(const QWidget *w) {
    return w->window()->property(HoldProperty).toBool();
}

void paint(QLabel *label, ValueColour colour) {
    label->setProperty(ColourProperty, static_cast<int>(colour));
    if (colour == ValueColour::None) {
        label->setPalette(QPalette());
        return;
    }
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colourOf(colour));
    label->setPalette(pal);
}

// Red and waiting for a read to fill it; the text stays as it is.
void markStaleKeepingText(QLabel *label) {
    paint(label, ValueColour::Red);
    if (IsMarkedStale(label))
        return;
    label->setProperty(StaleProperty, true);
    staleLabels().emplace_back(label);
}
} // namespace

void SetValueColour(QLabel *label, ValueColour colour) {
    // While a window holds its values, whatever a read brings came from the device shown before.
    if (colour == ValueColour::Blue && heldIn(label)) {
        markStaleKeepingText(label);
        return;
    }
    label->setProperty(StaleProperty, QVariant());
    paint(label, colour);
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

void MarkStale(QLabel *label) {
    label->setText(StaleText);
    markStaleKeepingText(label);
}

bool IsMarkedStale(const QLabel *label) {
    return label->property(StaleProperty).toBool();
}

void ShowRefilledValuesLive() {
    std::vector<QPointer<QLabel>> &labels = staleLabels();
    std::vector<QPointer<QLabel>> waiting;
    for (const QPointer<QLabel> &l : labels) {
        // Gone, or painted on purpose since (a queued write, the recovery marking): no longer waiting.
        if (!l || !IsMarkedStale(l))
            continue;
        if (l->text() != StaleText && !heldIn(l))
            SetValueColour(l, ValueColour::Blue);
        else
            waiting.push_back(l);
    }
    labels.swap(waiting);
}

void ForgetShownValues(QWidget *root, bool hold) {
    for (QLabel *l : root->findChildren<QLabel *>()) {
        const ValueColour colour = GetValueColour(l);
        // Plain labels painted red or green are captions telling how a command went, not device values.
        if (colour == ValueColour::Blue || (colour == ValueColour::Red && qobject_cast<ValueLabel *>(l)))
            MarkStale(l);
    }
    if (hold)
        root->window()->setProperty(HoldProperty, true);
}

void ReleaseHeldValues(QWidget *root) {
    QWidget *window = root->window();
    if (!heldIn(window))
        return;
    window->setProperty(HoldProperty, QVariant());
    for (QLabel *l : root->findChildren<QLabel *>())
        if (IsMarkedStale(l) && l->text() != StaleText)
            l->setText(StaleText);
}

ValueLabel::ValueLabel(QWidget *parent, const QString &text) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    SetValueColour(this, ValueColour::Blue);
}

void SetFlagColour(QLabel *label, FlagColour colour) {
    label->setProperty(FlagProperty, static_cast<int>(colour));
    QPalette pal = label->palette();
    switch (colour) {
    case FlagColour::Set:
        pal.setColor(QPalette::WindowText, QColor(250, 0, 0));
        break;
    case FlagColour::Clear:
        pal.setColor(QPalette::WindowText, QPalette().color(QPalette::Button));
        break;
    case FlagColour::Silver:
        pal.setColor(QPalette::WindowText, QColor(192, 192, 192));
        break;
    case FlagColour::None:
        pal = QPalette();
        break;
    }
    label->setPalette(pal);
}

FlagColour GetFlagColour(const QLabel *label) {
    const QVariant v = label->property(FlagProperty);
    return v.isValid() ? static_cast<FlagColour>(v.toInt()) : FlagColour::None;
}

void SetCaptionTag(QWidget *w, int tag) {
    w->setProperty(TagProperty, tag);
}

int CaptionTag(const QWidget *w) {
    const QVariant v = w->property(TagProperty);
    return v.isValid() ? v.toInt() : 0;
}

} // namespace hvn
