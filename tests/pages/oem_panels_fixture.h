/*
 * Puts one simulated inverter on the line, and the OEM panels and page on a plain widget, for each
 * test. SetUp parses OemChain against the maps in resources/sim and adds the sequence registers to
 * every parsed device before it joins the chain. It then opens the line, builds one group panel
 * per layout under root and only afterwards makes the OemPage. That page never sees broadcast
 * chosen and always gets write access. The helpers drive the page the way a user would, and poll
 * runs one page item against the bus and returns its result.
 */
#pragma once
// The OEM monitor, relay, factory, meter-phase and MPPT panels built into plain group panels on a plain
// widget, one second-family inverter with the map of resources/sim/family2.ini at slave ID 1 (virtual
// clock).
#include "link/command_codes.h"
#include "link/device_words.h"
#include "link/modbus.h"
#include "pages/family2/oem_layouts.h"
#include "pages/family2/oem_page.h"
#include "panels/group_panel.h"
#include "panels/panel_builders.h"
#include "panels/panel_catalog.h"
#include "panels/value_label.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"
#include "tests/support/sim_line_fixture.h"
#include "tests/support/user_click.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace hvn {

// Both main_page.ini and family2.ini are loaded as maps for the one device with Id 1.
inline const char *OemChain = "[Device]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family2.ini\n";

// The panels of these items, built from the layouts into plain group panels below root.
inline void BuildOemPanels(QWidget &root) {
    for (const PanelLayout &l : OemLayouts()) {
        const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
        // An ASSERT in a void function returns from it, so an unknown panel name leaves every
        // later layout unbuilt.
        ASSERT_NE(info, nullptr) << l.Panel.toStdString();
        // Each panel is parented to root, which owns it; nothing else keeps the pointer.
        new GroupPanel(l.Panel, QString::fromUtf8(info->Caption), info->Tag, info->Width, &root);
    }
}

class Family2cTest : public test::SimLineFixture {
public:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(OemChain, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        for (sim::SimDevice &d : devices) {
            sim::addSequenceRegisters(d);
            chain.addDevice(d);
        }
        openLine();
        BuildOemPanels(root);
        PageEnv env = pageEnv();
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        page = std::make_unique<OemPage>(env);
    }

    // Runs the page's item for slot once against the fixture's bus with arg. The value tests check
    // is whatever that item returns.
    int poll(PollSlot slot, std::int32_t arg = 0) { return page->item(slot)(bus, 0, arg); }
    void setText(const QString &label, const QString &text) { SetLabelText(widget(label), text); }

    // A user's choice of item k.
    void choose(const QString &comboName, int k) {
        auto *c = root.findChild<QComboBox *>(comboName);
        ASSERT_NE(c, nullptr) << comboName.toStdString();
        c->setCurrentIndex(k);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand for the handlers bound to it.
        emit c->activated(k);
    }
    void enter(const QString &editName, const QString &typed) {
        auto *e = root.findChild<QLineEdit *>(editName);
        ASSERT_NE(e, nullptr) << editName.toStdString();
        e->setText(typed);
        // setText never emits returnPressed, so it is emitted by hand as Return would.
        emit e->returnPressed();
    }
    void press(const QString &name, Qt::MouseButton button = Qt::LeftButton) {
        QWidget *w = widget(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        test::UserClick(w, button);
    }
    void click(const QString &name) {
        auto *b = root.findChild<QAbstractButton *>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
    }

    std::unique_ptr<OemPage> page;
};

} // namespace hvn
