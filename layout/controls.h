#pragma once
// Small lookups of named controls under the main window; a missing control is skipped.
#include <QString>

class QWidget;

namespace hvn {

// Caption of a label, button, group box or group panel.
void SetControlCaption(QWidget *root, const QString &name, const QString &text);
// The caption, or a null text when there is no such control.
QString ControlCaption(QWidget *root, const QString &name);
void SetControlWidth(QWidget *root, const QString &name, int width);
void SetControlShown(QWidget *root, const QString &name, bool shown);

} // namespace hvn
