// The program as a technician starts it: the bundled configuration, a bundled mode, the bundled simulated
// chain on a pseudo-terminal, connect. After two passes every value of every panel on the "Main" page shows a
// device value in blue; in design mode a panel taken off the page is no longer read from the device.
#include "mainwindow/form_main.h"
#include "mainwindow/value_label.h"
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

} // namespace

TEST(MainPageOnSimulator, BundledModeFillsEveryPanelOverAPseudoTerminal) {
    QTemporaryDir program;
    placeConfiguration(program.path());

    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(hvn::sim::loadChainFile((Resources + "/sim/chain.ini").toStdString(), devices, error))
        << error;
    hvn::sim::SimChain chain;
    for (hvn::sim::SimDevice &d : devices)
        chain.addDevice(std::move(d));
    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Serial = true;
    options.SerialLink = QDir(program.path()).filePath(QStringLiteral("ttyHVN0")).toStdString();
    ASSERT_TRUE(server.start(options, error)) << error;

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs use(dialogs);
    auto form = std::make_unique<hvn::TForm_Main>(program.path());
    form->FormShow();
    const int standard = form->Combo_SelectMode->findText(QStringLiteral("Standard"));
    ASSERT_GE(standard, 0);
    form->Combo_SelectMode->setCurrentIndex(standard);
    emit form->Combo_SelectMode->activated(standard);
    form->Combo_COM->setEditText(QDir(program.path()).filePath(QStringLiteral("ttyHVN0")));

    // The last item of a pass counts passes and disconnects after the second.
    int passes = 0;
    form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (++passes == 2)
            form->ClosePortClick();
        return 0;
    });
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        form->ClosePortClick();
    });
    watchdog.start(60000);
    form->OpenPortClick();
    server.stop();

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(dialogs.Messages.isEmpty()) << dialogs.Messages.join("; ").toStdString();
    EXPECT_EQ(form->Bus.NoReplyCount, 0);

    int panelsShown = 0;
    int valuesChecked = 0;
    QWidget *page = form->Scroll_Page1->widget();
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

TEST(MainPageOnSimulator, DesignModePanelTakenOffThePageIsNoLongerRead) {
    QTemporaryDir program;
    placeConfiguration(program.path());
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(hvn::sim::loadChainFile((Resources + "/sim/chain.ini").toStdString(), devices, error))
        << error;
    hvn::sim::SimChain chain;
    for (hvn::sim::SimDevice &d : devices)
        chain.addDevice(std::move(d));
    hvn::sim::SimServer server(chain);
    hvn::sim::ServerOptions options;
    options.Serial = true;
    options.SerialLink = QDir(program.path()).filePath(QStringLiteral("ttyHVN0")).toStdString();
    ASSERT_TRUE(server.start(options, error)) << error;

    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs use(dialogs);
    auto form = std::make_unique<hvn::TForm_Main>(program.path());
    form->FormShow();
    const int design = form->Combo_SelectMode->findText(QStringLiteral("Moonlarks"));
    ASSERT_GE(design, 0);
    form->Combo_SelectMode->setCurrentIndex(design);
    emit form->Combo_SelectMode->activated(design);
    form->Combo_COM->setEditText(QDir(program.path()).filePath(QStringLiteral("ttyHVN0")));
    hvn::GroupPanel *temper = form->panel(QStringLiteral("Group_Temper1"));
    ASSERT_FALSE(temper->isHidden());

    constexpr int TemperatureNow = 1080;
    constexpr int VersionBlock = 40963;
    int passes = 0;
    std::size_t mark = 0;
    int temperReadsFirstPass = 0, temperReadsAfter = -1, versionReadsAfter = 0;
    form->RegisterPollItem(hvn::PollSlot::RPR_OVGR, [&](hvn::Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (++passes == 1) {
            temperReadsFirstPass = readsOf(chain, TemperatureNow, 0);
            mark = chain.log().entries().size();
            // A double click on the panel's title takes it off the page in design mode.
            const QPointF title(20, 10);
            QMouseEvent click(QEvent::MouseButtonDblClick, title, temper->mapToGlobal(title), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(temper, &click);
        } else {
            temperReadsAfter = readsOf(chain, TemperatureNow, mark);
            versionReadsAfter = readsOf(chain, VersionBlock, mark);
            form->ClosePortClick();
        }
        return 0;
    });
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        form->ClosePortClick();
    });
    watchdog.start(60000);
    form->OpenPortClick();
    server.stop();

    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(temper->isHidden());
    EXPECT_EQ(temperReadsFirstPass, 1);
    EXPECT_EQ(temperReadsAfter, 0);
    EXPECT_GE(versionReadsAfter, 1);
}
