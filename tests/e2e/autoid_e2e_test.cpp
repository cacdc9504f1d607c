// The "Auto ID" page end to end: the window connects to three simulated inverters that all left the
// factory with slave ID 1, polls, hands the open RS-485 line over to the page, finds the inverters by
// serial number, gives them new IDs, rebuilds the device tree from them and writes and reads back a
// country, all in real time over the simulator's pseudo-terminal.
#include "mainwindow/autoid/autoid_page.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "sim/autoid_frames.h"
#include "sim/sequence_registers.h"
#include "sim/sim_server.h"
#include "tests/support/config_root.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>

namespace hvn {
namespace {

const char *const Serials[] = {"HV50K00000000101", "HV50K00000000102", "HV50K00000000103"};

bool isAutoIdFrame(const std::vector<std::uint8_t> &b) {
    return (b.size() == 6 && b[0] == 0x55 && b[1] == 0xAA) ||
           (b.size() == 21 && b[0] == 0xAA && b[1] == 0x55);
}

TEST(AutoIdOnSimulator, FindsAddressesAndSetsTheCountryOfEveryInverterOnTheLine) {
    test::TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs(dlg);
    sim::SimChain chain;
    for (const char *serial : Serials) {
        sim::SimDevice d(1, 3);
        d.Serial = serial;
        sim::addSequenceRegisters(d);
        sim::offerCountries(d, {0, 1, 2});
        chain.addDevice(d);
    }
    sim::addAutoIdFrames(chain);
    sim::SimServer server(chain);
    sim::ServerOptions options;
    options.Serial = true;
    options.SerialLink = root.filePath(QStringLiteral("line")).toStdString();
    std::string error;
    ASSERT_TRUE(server.start(options, error)) << error;

    root.writeProfile({"[Search]", "StartID=1", "EndID=1", "[InvExist]", "ID1=3"});
    root.addModeFolder(QStringLiteral("Standard"));
    QDir().mkpath(root.filePath(QStringLiteral("LogicCountry")));
    QFile names(root.filePath(QStringLiteral("LogicCountry/LogicID.VIZ")));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("Germany\r\nAustria\r\nFrance\r\nEND");
    names.close();
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(root.path());

    auto form = std::make_unique<TForm_Main>(root.path());
    form->FormShow();
    auto *page = form->findChild<AutoIdPage *>();
    ASSERT_NE(page, nullptr);
    form->Combo_SelectMode->setCurrentIndex(0);
    form->Combo_COM->setEditText(root.filePath(QStringLiteral("line")));

    // The loop reads device 1; in its second pass the user enters the page.
    int passes = 0;
    form->RegisterPollItem(PollSlot::Version, [&](Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (bus.Request(33595, 1, 3) == 1)
            return 1;
        if (++passes == 2)
            page->Image_AutoIDClick();
        return 0;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { form->ClosePortClick(); });
    watchdog.start(20000);
    form->OpenPortClick();
    watchdog.stop();
    EXPECT_EQ(passes, 2);
    ASSERT_TRUE(form->connected()) << "the page holds the open line";
    ASSERT_TRUE(form->Bus.Port.IsOpen());

    // A reply a busy machine delayed past the scan's window leaves its row empty: the technician scans
    // again (at most three times). A row never shows a number no inverter has.
    page->Edit_AutoID_InvNum->setText(QStringLiteral("3"));
    for (int scan = 0; scan < 3 && page->Label_AutoID_Status->text() != "Next Step - Set Inverter ID";
         ++scan) {
        page->Btn_AutoID_ScanInvClick();
        for (int i = 0; i < 3; ++i) {
            const QString shown = page->InputSN[static_cast<std::size_t>(i)]->text();
            EXPECT_TRUE(shown.isEmpty() ||
                        std::any_of(std::begin(Serials), std::end(Serials),
                                    [&](const char *s) { return shown == QLatin1String(s); }))
                << shown.toStdString();
        }
    }
    EXPECT_EQ(page->Label_AutoID_Status->text(), "Next Step - Set Inverter ID");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->InputSN[static_cast<std::size_t>(i)]->text(), QString::fromLatin1(Serials[i]));

    for (int i = 0; i < 3; ++i)
        page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(21 + i));
    page->Btn_AutoID_SetIDClick();
    EXPECT_EQ(page->Label_AutoID_Status->text(), "Completed - Set ID");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->Check[static_cast<std::size_t>(i)]->text(), "OK");
        EXPECT_EQ(chain.withDevice(i, [](sim::SimDevice &d) { return d.Id; }), 21 + i);
    }
    ASSERT_EQ(page->Combo_AutoID_SetCountry->count(), 3);
    EXPECT_EQ(page->Combo_AutoID_SetCountry->itemText(0), "Austria");

    // The tree's scan works at once while the page holds the line.
    form->Edit_StartID->setText(QStringLiteral("20"));
    form->Edit_EndID->setText(QStringLiteral("23"));
    form->Btn_ScanIDClick();
    ASSERT_EQ(form->DeviceList.Count, 3);
    QStringList nodes;
    for (int i = 0; i < form->IdTreeRoot->childCount(); ++i)
        nodes << form->IdTreeRoot->child(i)->text(0);
    EXPECT_EQ(nodes, (QStringList{"ID:021", "ID:022", "ID:023"}));

    page->Combo_AutoID_SetCountry->setCurrentIndex(1); // France
    page->Btn_AutoID_SetCountryClick();
    EXPECT_EQ(page->Label_AutoID_Status->text(), "Completed - Set Country");
    for (int id = 21; id <= 23; ++id)
        EXPECT_EQ(chain.holding(id, 48161).value_or(0), 2) << id;
    EXPECT_EQ(page->Check[0]->text(), "France");
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join(QLatin1Char('|')).toStdString();

    // On the line: the poll loop's reads all came before the first scan broadcast, and nothing but
    // Auto ID frames went out from there to the last assignment.
    std::vector<std::vector<std::uint8_t>> frames;
    for (const sim::LogEntry &e : chain.log().entries())
        if (e.Chan == sim::Channel::Serial && e.Dir == sim::Direction::Rx)
            frames.push_back(e.Bytes);
    std::size_t first = frames.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (isAutoIdFrame(frames[i])) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, frames.size());
    EXPECT_EQ(first, 2u) << "two reads of the poll loop, then the scan";
    for (std::size_t i = first; i <= last; ++i)
        EXPECT_TRUE(isAutoIdFrame(frames[i])) << "frame " << i;

    form->StopFlag = 1;
    QDir::setCurrent(previousDir);
    server.stop();
}

} // namespace
} // namespace hvn
