// The second family's service page as a technician opens it: the bundled configuration and chain on a
// pseudo-terminal, the "Ctrl" page behind its family code, the Japanese single-phase inverter (ID 4)
// selected. A pass fills the raw counts, the gain table and the example user poll rows.
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sequence_registers.h"
#include "sim/sim_server.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Resources = QStringLiteral(HVN_SOURCE_DIR "/resources");

void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QDir src(from);
    for (const QString &f : src.entryList(QDir::Files))
        QFile::copy(src.filePath(f), to + "/" + f);
    for (const QString &d : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(src.filePath(d), to + "/" + d);
}

TEST(ServicePageE2e, OnePassFillsCountsGainsAndUserRowsOfTheSelectedInverter) {
    QTemporaryDir program;
    copyTree(Resources + "/profile", program.path() + "/profile");
    copyTree(Resources + "/modes/Standard", program.path() + "/Standard");
    // The profile of a run that found the Japanese inverters at 38400 baud.
    QFile profile(program.path() + "/profile/PreviousSet.VIZ");
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    QByteArray saved = profile.readAll();
    profile.close();
    saved.replace("ID4=0", "ID4=3").replace("ID5=0", "ID5=3");
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    profile.write(saved);
    profile.close();
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs{dialogs};

    hvn::sim::SimChain chain;
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(hvn::sim::loadChainFile((Resources + "/sim/chain.ini").toStdString(), devices, error))
        << error;
    for (hvn::sim::SimDevice &d : devices) {
        hvn::sim::addSequenceRegisters(d); // as the simulator program does
        chain.addDevice(std::move(d));
    }
    hvn::sim::SimServer server{chain};
    hvn::sim::ServerOptions options;
    options.Serial = true;
    const QString line = QDir(program.path()).filePath(QStringLiteral("ttyHVN0"));
    options.SerialLink = line.toStdString();
    ASSERT_TRUE(server.start(options, error)) << error;

    auto form = std::make_unique<hvn::TForm_Main>(program.path());
    form->FormShow();
    const int mode = form->Combo_SelectMode->findText(QStringLiteral("Standard"));
    ASSERT_GE(mode, 0);
    form->Combo_SelectMode->setCurrentIndex(mode);
    emit form->Combo_SelectMode->activated(mode);
    dialogs.Inputs = {QStringLiteral("9743")};
    form->PageControl->setCurrentWidget(form->TabSheet3);
    ASSERT_EQ(form->PageIndex, 2) << dialogs.Messages.join("; ").toStdString();
    for (const char *p : {"Group_ADC", "Group_VIPGain", "Group_Poll01", "Group_Poll03", "Group_Poll04"})
        ASSERT_FALSE(form->panel(QLatin1String(p))->isHidden()) << p;
    form->Combo_COM->setEditText(line);

    int passes = 0;
    bool timedOut = false;
    form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (++passes == 1) {
            for (int k = 0; k < form->DeviceList.Count; ++k)
                if (form->DeviceList.Ids[static_cast<std::size_t>(k)] == 4)
                    form->ExeSelectInv(k);
        }
        if (passes == 2)
            form->ClosePortClick();
        return 0;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        form->ClosePortClick();
    });
    watchdog.start(60000);
    form->OpenPortClick();
    server.stop();

    ASSERT_FALSE(timedOut);
    ASSERT_EQ(passes, 2);
    ASSERT_EQ(form->Bus.CurrentSlaveId, 4);
    const auto text = [&](const char *name) {
        const auto *l = form->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    };
    // Counts as resources/sim/family2_service.ini gives them: 1000 + 20 x page + word.
    EXPECT_EQ(text("Label_Output1AdcVolt"), QStringLiteral("1000"));
    EXPECT_EQ(text("Label_Input12AdcPower"), QStringLiteral("2182"));
    EXPECT_EQ(text("Label_PbusAdcVolt"), QStringLiteral("2280"));
    EXPECT_EQ(text("Label_NbusAdcVolt"), QStringLiteral("2300"));
    EXPECT_NE(text("Label_GainIndex"), QStringLiteral("??"));
    EXPECT_NE(text("Label_VoltHighGain"), QStringLiteral("??"));
    // The Standard mode's example rows.
    EXPECT_EQ(text("Label_PollVal01"), QString::number(*chain.input(4, 40963)));
    EXPECT_EQ(text("Label_PollVal03"), QStringLiteral("0"));    // a coil
    EXPECT_EQ(text("Label_PollVal21"), QStringLiteral("-120")); // signed
    EXPECT_EQ(text("Label_PollVal31"), QStringLiteral("0002")); // hex
    EXPECT_EQ(text("Label_PollVal32"), QStringLiteral("484A")); // "HJ"
}

} // namespace
