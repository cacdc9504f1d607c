#pragma once
// A window small enough that every page scrolls, on the simulated line with device 1, in the design mode
// "Moonlarks", where every panel stands on its page and writes.
#include "mainwindow/form_main.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/sim_chain.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"
#include "tests/support/sim_serial_link.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace hvn::test {

class DesignModeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        placeBundledConfiguration(root.path());
        chain.addDevice(sim::SimDevice(1, 3));
        form = std::make_unique<TForm_Main>(root.path());
        form->resize(900, 500);
        form->show();
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.SetBaudCode(3);
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        form->ExeSelectInv(0);
        const int design = form->Combo_SelectMode->findText(QStringLiteral("Moonlarks"));
        ASSERT_GE(design, 0);
        form->Combo_SelectMode->setCurrentIndex(design);
        emit form->Combo_SelectMode->activated(design);
        ASSERT_EQ(form->DesignModeActive, 1);
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs shown;
    ScopedDialogs useDialogs{shown};
    sim::SimChain chain;
    SimSerialLink link{chain};
    TempConfigRoot root;
    std::unique_ptr<TForm_Main> form;
    QStringList Wrong;
};

} // namespace hvn::test
