#pragma once
// The one set of write bindings for panels described as data: each ControlWriter ties a control's trigger
// (Enter in an edit, a user's combo choice, a click on a button, radio button or check box) to one
// queued write in Bus.PendingCommand. Handlers only fill the slot; the runner sends it after the pass.
#include "panels/panel_poll.h"

#include <QObject>

namespace hvn {

// What a command queued by the control is called when it cannot be sent: a push button's caption or a
// picture's hint; empty for other controls.
QString CommandCaption(const QWidget *control);

// What the writer refuses a typed positive value with when it scales to 0 at that divisor.
QString SmallestValueMessage(const ControlWriter &w, int divisor);

// Whether the device a press is for has had its fields read since it was addressed; if not, says that the
// inverter is still being read.
bool FieldsReadForPress(const DeviceState *device,
                        const std::function<std::optional<std::uint8_t>()> &pressTarget, const Modbus &bus);

class PanelWriters : public QObject {
    Q_OBJECT
public:
    // Binds every writer of the description to its control below root (controls not found are skipped).
    PanelWriters(const std::vector<ControlWriter> &writers, QWidget *root, Modbus &bus, PanelContext ctx,
                 QObject *parent = nullptr);

    // Binds the writers whose controls were not there yet (a part of the window built later).
    void bindMissing();

    // What a trigger does, callable from a test or a hand-written handler: true when something was queued.
    bool post(int writerIndex, const QString &text = {}, int comboIndex = -1);

private:
    struct Bound {
        ControlWriter Description;
        QPointer<QWidget> Control;
        QPointer<QWidget> RedLabel;
    };
    void connectTrigger(int index);
    // No writer before this one acts on its control (several may, each under its own guard).
    bool firstOfControl(int writerIndex) const;
    // A typed value the device's fields scale goes out only once they are read from the device it is for;
    // else false after saying so.
    bool scaledForTarget(const ControlWriter &w) const;

    std::vector<Bound> Writers;
    QWidget *Root;
    Modbus &Bus;
    PanelContext Ctx;
};

} // namespace hvn
