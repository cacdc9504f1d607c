#pragma once
// The window on the simulated line with device 1, in a monitor mode of the bundled configuration; the
// design mode "Moonlarks", where every panel stands on its page and writes, in a window small enough that
// every page scrolls.
#include "tests/support/bundled_config.h"
#include "tests/support/window_on_line.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSize>
#include <QStringList>

namespace hvn::test {

// A list one row high: the item it shows is its value.
inline bool isOneRowList(const QWidget *w) {
    const auto *view = qobject_cast<const QAbstractItemView *>(w);
    return view && view->model() && view->model()->rowCount() > 1 &&
           view->viewport()->height() < 2 * view->visualRect(view->model()->index(0, 0)).height();
}

class BundledModeWindow : public WindowOnLine {
protected:
    void openInMode(const char *mode, QSize size) {
        placeBundledConfiguration(root.path());
        chain.addDevice(sim::SimDevice(1, 3));
        form = std::make_unique<TForm_Main>(root.path());
        form->resize(size);
        form->show();
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("sim")), 0);
        form->Bus.SetBaudCode(3);
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        form->ExeSelectInv(0);
        const int index = form->Combo_SelectMode->findText(QLatin1String(mode));
        ASSERT_GE(index, 0) << mode;
        form->Combo_SelectMode->setCurrentIndex(index);
        emit form->Combo_SelectMode->activated(index);
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    // Connected as "Connect" leaves the window, so controls queue their writes; with no loop running, a
    // monitor mode chosen while connected would start one.
    void markConnected(bool connected = true) { form->ConnectionOpen = connected; }

    // What happened besides what was wanted: a command posted, a request sent, a message shown; cleared.
    QString sideEffects(std::size_t frames) {
        QStringList what;
        const PendingCommandRecord &c = form->Bus.PendingCommand;
        if (c.Command != 0)
            what
                << QStringLiteral("posted command %1 to %2 := %3").arg(c.Command).arg(c.Address).arg(c.Value);
        if (chain.log().entries().size() != frames)
            what << QStringLiteral("sent a request");
        if (!shown.Messages.isEmpty())
            what << QStringLiteral("showed \"%1\"").arg(shown.Messages.join(QStringLiteral("\", \"")));
        form->Bus.PendingCommand.clear();
        shown.Messages.clear();
        return what.join(QStringLiteral(", "));
    }
};

class DesignModeWindow : public BundledModeWindow {
protected:
    void SetUp() override {
        openInMode("Moonlarks", QSize(900, 500));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(form->DesignModeActive, 1);
    }

    QStringList Wrong;
};

} // namespace hvn::test
