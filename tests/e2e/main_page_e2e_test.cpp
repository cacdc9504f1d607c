// The program as a technician starts it: the bundled configuration, a bundled mode, the bundled simulated
// chain on a pseudo-terminal, connect. After two passes every value of every panel on the "Main" page shows a
// device value in blue; in design mode a panel taken off the page is no longer read from the device.
#include "mainwindow/form_main.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"
#include "sim/sim_server.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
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

// What the start script places beside the program.
void placeConfiguration(const QString &target) {
    copyTree(Resources + "/profile", target + "/profile");
    const QDir modes(Resources + "/modes");
    for (const QString &mode : modes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(modes.filePath(mode), target + "/" + mode);
    copyTree(Resources + "/SuperUser", target + "/SuperUser");
}

// Counts the function-4 requests for input register `reg` in the simulator's log from entry `from` on.
int readsOf(const hvn::sim::SimChain &chain, int reg, std::size_t from) {
    const auto entries = chain.log().entries();
    int n = 0;
    for (std::size_t i = from; i < entries.size(); ++i) {
        const auto &b = entries[i].Bytes;
        if (entries[i].Dir == hvn::sim::Direction::Rx && b.size() == 8 && b[1] == 4 &&
            ((b[2] << 8) | b[3]) == reg - 1)
            ++n;
    }
    return n;
}

// The bundled configuration beside a program folder, the bundled chain on a pseudo-terminal, the window
// started with a mode chosen and the line typed into the port box.
class BundledProgram : public ::testing::Test {
protected:
    void start(const QString &mode) {
        placeConfiguration(Program.path());
        std::vector<hvn::sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(hvn::sim::loadChainFile((Resources + "/sim/chain.ini").toStdString(), devices, error))
            << error;
        for (hvn::sim::SimDevice &d : devices)
            Chain.addDevice(std::move(d));
        const QString line = QDir(Program.path()).filePath(QStringLiteral("ttyHVN0"));
        hvn::sim::ServerOptions options;
        options.Serial = true;
        options.SerialLink = line.toStdString();
        ASSERT_TRUE(Server.start(options, error)) << error;

        Form = std::make_unique<hvn::TForm_Main>(Program.path());
        Form->FormShow();
        const int index = Form->Combo_SelectMode->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        Form->Combo_SelectMode->setCurrentIndex(index);
        emit Form->Combo_SelectMode->activated(index);
        Form->Combo_COM->setEditText(line);
    }

    // Connects; afterPass runs as the last item of every pass and disconnects when it returns true.
    void run(const std::function<bool(int pass)> &afterPass) {
        int passes = 0;
        Form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            if (afterPass(++passes))
                Form->ClosePortClick();
            return 0;
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            TimedOut = true;
            Form->ClosePortClick();
        });
        watchdog.start(60000);
        Form->OpenPortClick();
        Server.stop();
    }

    QTemporaryDir Program;
    hvn::ScriptedDialogs Dialogs;
    hvn::ScopedDialogs UseDialogs{Dialogs};
    hvn::sim::SimChain Chain;
    hvn::sim::SimServer Server{Chain};
    std::unique_ptr<hvn::TForm_Main> Form;
    bool TimedOut = false;
};

} // namespace

TEST_F(BundledProgram, StandardModeFillsEveryPanelOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    int passes = 0;
    run([&](int pass) {
        passes = pass;
        return pass == 2;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
    EXPECT_EQ(Form->Bus.NoReplyCount, 0);

    int panelsShown = 0;
    int valuesChecked = 0;
    QWidget *page = Form->Scroll_Page1->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        ++panelsShown;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>()) {
            if (label->isHidden())
                continue;
            ++valuesChecked;
            EXPECT_NE(label->text(), "??")
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
            EXPECT_NE(hvn::GetValueColour(label), hvn::ValueColour::Red)
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
        }
    }
    EXPECT_GE(panelsShown, 10);
    EXPECT_GE(valuesChecked, 60);
}

TEST_F(BundledProgram, ConfigPageWithItsCodeFillsItsPanelsOverAPseudoTerminal) {
    start(QStringLiteral("Standard"));
    Dialogs.Inputs = {QStringLiteral("9826")};
    Form->PageControl->setCurrentWidget(Form->TabSheet2);
    ASSERT_EQ(Form->PageIndex, 1) << Dialogs.Messages.join("; ").toStdString();
    int passes = 0;
    run([&](int pass) {
        passes = pass;
        return pass == 2;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(Form->Bus.NoReplyCount, 0);
    int panelsShown = 0;
    int valuesChecked = 0;
    QWidget *page = Form->Scroll_Page2->widget();
    for (auto *panel : page->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden())
            continue;
        ++panelsShown;
        for (auto *label : panel->findChildren<hvn::ValueLabel *>()) {
            if (label->isHidden() || hvn::GetValueColour(label) != hvn::ValueColour::Blue)
                continue;
            ++valuesChecked;
            EXPECT_NE(label->text(), "??")
                << panel->objectName().toStdString() << " " << label->objectName().toStdString();
        }
    }
    EXPECT_GE(panelsShown, 10);
    EXPECT_GE(valuesChecked, 40);
}

TEST_F(BundledProgram, DesignModePanelTakenOffThePageIsNoLongerRead) {
    start(QStringLiteral("Moonlarks"));
    hvn::GroupPanel *temper = Form->panel(QStringLiteral("Group_Temper1"));
    ASSERT_FALSE(temper->isHidden());

    constexpr int TemperatureNow = 1080;
    constexpr int VersionBlock = 40963;
    std::size_t mark = 0;
    int temperReadsFirstPass = 0, temperReadsAfter = -1, versionReadsAfter = 0;
    run([&](int pass) {
        if (pass == 1) {
            temperReadsFirstPass = readsOf(Chain, TemperatureNow, 0);
            mark = Chain.log().entries().size();
            // A double click on the panel's title takes it off the page in design mode.
            const QPointF title(20, 10);
            QMouseEvent click(QEvent::MouseButtonDblClick, title, temper->mapToGlobal(title), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(temper, &click);
            return false;
        }
        temperReadsAfter = readsOf(Chain, TemperatureNow, mark);
        versionReadsAfter = readsOf(Chain, VersionBlock, mark);
        return true;
    });

    EXPECT_FALSE(TimedOut);
    EXPECT_TRUE(temper->isHidden());
    EXPECT_EQ(temperReadsFirstPass, 1);
    EXPECT_EQ(temperReadsAfter, 0);
    EXPECT_GE(versionReadsAfter, 1);
}
