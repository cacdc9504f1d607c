/*
 * Gives each panel test one simulated device, answering as slave 1, on the line the base fixture
 * opens, and a widget named Group_Test under root holding named controls for the tests to bind.
 * SetUp adds the device before opening the line, then builds every control from one layout and
 * fails the test if building fails. The tests reach the controls by name through root, and the
 * writers and bound panels they build share this fixture's device and cache through context().
 */
#pragma once
// One device on the simulated line (virtual clock), a plain widget holding a few controls, and the panel
// machinery in between.
#include "link/modbus.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/panel_poll.h"
#include "panels/panel_writers.h"
#include "panels/value_label.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/sim_serial_link.h"

#include "tests/support/sim_line_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {

class PanelFixture : public test::SimLineFixture {
protected:
    void SetUp() override {
        chain.addDevice(sim::SimDevice(1, 3));
        openLine();
        panel = new QWidget(&root);
        panel->setObjectName(QStringLiteral("Group_Test"));
        PanelLayout layout;
        layout.Panel = panel->objectName();
        // The last two numbers of each cell are its position in the layout.
        layout.Cells = {cell(CellKind::Value, QStringLiteral("Label_A"), {}, 0, 0),
                        cell(CellKind::Value, QStringLiteral("Label_B"), {}, 1, 0),
                        cell(CellKind::Edit, QStringLiteral("Edit_A"), {}, 0, 1),
                        cell(CellKind::Combo, QStringLiteral("Combo_A"), {}, 2, 0),
                        cell(CellKind::Check, QStringLiteral("Check_A"), QStringLiteral("ON"), 3, 0),
                        cell(CellKind::Flag, QStringLiteral("Flag_A"), QStringLiteral("F"), 5, 0)};
        LayoutCell on = cell(CellKind::Radio, QStringLiteral("Radio_AON"), QStringLiteral("ON"), 4, 0);
        // Radio_AON and Radio_AOFF share group A, so the tests use them as the on and off sides of
        // one coil.
        on.RadioGroup = QStringLiteral("A");
        LayoutCell off = cell(CellKind::Radio, QStringLiteral("Radio_AOFF"), QStringLiteral("OFF"), 4, 1);
        off.RadioGroup = QStringLiteral("A");
        layout.Cells.push_back(on);
        layout.Cells.push_back(off);
        ASSERT_TRUE(BuildPanelControls(layout, panel));
    }

    QLabel *label(const char *name) { return root.findChild<QLabel *>(QLatin1String(name)); }
    // Counts every frame written to the simulated port, so tests clear Writes before counting the
    // requests of one step.
    int requests() const { return static_cast<int>(link.Serial->Writes.size()); }
    // Every writer and bound panel made from this context shares the fixture's device and cache,
    // so words the tests store in cache, or that reads put there, reach the writers.
    PanelContext context() { return PanelContext{&device, &cache, {}}; }

    QWidget *panel = nullptr;
};

} // namespace hvn
