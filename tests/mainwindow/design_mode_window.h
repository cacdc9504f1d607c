#pragma once
// The window on the simulated line with device 1, small enough that every page scrolls, in the design mode
// "Moonlarks", where every panel stands on its page and writes.
#include "tests/support/bundled_config.h"
#include "tests/support/window_on_line.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>

namespace hvn::test {

class DesignModeWindow : public WindowOnLine {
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

    QStringList Wrong;
};

} // namespace hvn::test
