// The "Upgrade" page in the window, offscreen, against the in-process chain on virtual time: taking the
// line from the poll loop, a load per transport, the drop rules, the device list of a mixed chain with
// its ticks, the preselection, the controls held while a listing or a run holds the line, a close of the
// window asked during a listing or a run and the waits a stopped run leaves out, and the device list after
// a run.
#include "link/modbus.h"
#include "mainwindow/form_main.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/bootloader.h"
#include "sim/chain_file.h"
#include "sim/sim_chain.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/sim_socket_link.h"
#include "tests/support/user_click.h"
#include "tests/upgrade/bin_boot_device.h"
#include "tests/upgrade/image_files.h"
#include "tests/upgrade/posted_close.h"
#include "upgrade/meta_block.h"
#include "upgrade/upgrade_page.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

constexpr std::uint32_t Start = 0x08000000;
constexpr int ImageBytes = 1280;

class UpgradePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm_Main>(dir.path());
        page = form->findChild<UpgradePage *>();
        ASSERT_NE(page, nullptr);
        form->Bus.Port.Backend = link.Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("line")), 0);
        form->Bus.SetBaudCode(3);
        form->ConnectionOpen = true; // connected
        form->Edit_StartID->setText(QStringLiteral("1"));
        form->Edit_EndID->setText(QStringLiteral("6"));
        writeImage();
    }

    // Processor 1, hardware 2.10, software 4.00, product 0x12345.
    void writeImage(std::uint16_t baudRate = 19200) {
        test::MetaFields meta;
        meta.BaudRate = baudRate;
        meta.StartAddress = Start;
        meta.StopAddress = Start + ImageBytes;
        meta.BlockSize = 128;
        meta.SwMajor = 4;
        meta.SwMinor = 0;
        test::HexWriter w(test::Extended::Linear04, false);
        w.data(Start, test::Pattern(ImageBytes, 3), 16);
        w.data(meta.StopAddress, test::MetaBlockBytes(meta, false), 16);
        hexPath = dir.filePath("image.hex");
        ASSERT_TRUE(test::WriteFile(hexPath, w.finish()));
        binPath = dir.filePath("image.bin");
        QByteArray bin(1024, '\x11');
        const test::Bytes block = test::MetaBlockBytes(meta, true);
        bin.replace(100, static_cast<int>(block.size()),
                    QByteArray(reinterpret_cast<const char *>(block.data()), static_cast<int>(block.size())));
        ASSERT_TRUE(test::WriteFile(binPath, bin));
    }

    // A device whose application answers at 38400 baud and whose bootloader fits the image.
    static sim::SimDevice device(int id, int swMajor, int swMinor) {
        sim::SimDevice d(id, 3, 0x00012345);
        d.Serial = QStringLiteral("SN%1").arg(id, 14, 10, QLatin1Char('0')).toStdString();
        sim::BootSettings b;
        b.Model = "HV-5000";
        b.Hw[1] = {2, 10};
        b.Sw[1] = {static_cast<std::uint8_t>(swMajor), static_cast<std::uint8_t>(swMinor)};
        d.Boot = b;
        return d;
    }
    void addDevice(sim::SimDevice d) {
        const int id = d.Id;
        const bool inBoot = d.Boot && d.Boot->StartInBoot;
        chain.addDevice(std::move(d));
        if (!inBoot)
            chain.setHolding(id, 802, 0);
    }
    // The devices the ID scan would have found, all at 38400 baud.
    void found(std::initializer_list<int> ids) {
        for (const int id : ids) {
            form->Bus.FoundIds[static_cast<std::size_t>(id)] = static_cast<std::uint8_t>(id);
            form->Bus.BaudCodeById[static_cast<std::size_t>(id)] = 3;
        }
    }
    void open() {
        boot = sim::addBootloaders(chain);
        page->Image_FirmwareClick();
    }
    QString cellText(int row, int column) const {
        const QTableWidgetItem *item = page->Grid_Dev->item(row, column);
        return item ? item->text() : QString();
    }
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 2; c < UpgradePage::GridColumns; ++c)
            cells << cellText(r, c);
        return cells;
    }
    int bootFrames() const {
        int n = 0;
        for (const auto &w : link.Serial->Writes)
            n += w.bytes.size() > 5 && static_cast<std::uint8_t>(w.bytes[2]) == 0xFF &&
                         static_cast<std::uint8_t>(w.bytes[3]) == 0xFF
                     ? 1
                     : 0;
        return n;
    }
    void listWith(const QString &path) {
        page->Edit_HEXPath->setText(path);
        page->LoadFirmwareFile();
    }

    QTemporaryDir dir;
    VirtualClock clock;
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    ScopedDialogs useDialogs{dlg};
    sim::SimChain chain;
    test::SimSerialLink link{chain};
    std::shared_ptr<sim::Bootloaders> boot;
    std::unique_ptr<TForm_Main> form;
    UpgradePage *page = nullptr;
    QString hexPath;
    QString binPath;
};

TEST_F(UpgradePageTest, OpeningTakesTheLineFromTheLoopAndWantsANewLoad) {
    form->ConnectionOpen = false;
    page->Image_FirmwareClick();
    EXPECT_EQ(dlg.Messages, QStringList{"Please Connect to Inverters first"});
    EXPECT_EQ(form->KeepPortOpen, 0);

    form->ConnectionOpen = true;
    form->Combo_SelectMode->addItem(QStringLiteral("Mode"));
    form->Combo_SelectMode->setCurrentIndex(0);
    form->Timer_Datalog->start(1000);
    page->Btn_UpgradeStart->setEnabled(true);
    open();
    EXPECT_EQ(form->KeepPortOpen, 1);
    EXPECT_EQ(form->StopFlag, 1);
    EXPECT_FALSE(form->Timer_Datalog->isActive());
    EXPECT_EQ(form->Combo_SelectMode->currentIndex(), -1);
    QTabWidget *tabs = form->PageControl;
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->isTabVisible(i), tabs->widget(i) == form->Tab_Firmware) << i;
    EXPECT_FALSE(page->Btn_UpgradeStart->isEnabled());
    EXPECT_EQ(page->Tool.Link, &form->Bus);
}

TEST_F(UpgradePageTest, LoadClickedInsideTheEndingLoopWaitsForItThenScansAndLists) {
    addDevice(device(1, 3, 7));
    boot = sim::addBootloaders(chain);
    dlg.Paths.push_back(hexPath);
    form->RegisterPollItem(PollSlot::Version, [this](Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        // The user opens the page and loads while the loop is still inside its pass.
        page->Image_FirmwareClick();
        page->Btn_LoadHEXClick();
        return 0;
    });
    EXPECT_EQ(form->PollLoop(), 0);
    EXPECT_TRUE(form->Bus.Port.IsOpen());
    EXPECT_EQ(bootFrames(), 0) << "nothing of the listing inside the loop";
    EXPECT_TRUE(page->Edit_HEXPath->text().isEmpty());

    QApplication::processEvents(); // the click comes back once the loop has ended
    EXPECT_EQ(page->Edit_HEXPath->text(), hexPath);
    EXPECT_EQ(form->Bus.FoundIds[1], 1) << "the ID scan ran";
    EXPECT_EQ(page->Grid_Dev->rowCount(), 2);
    EXPECT_TRUE(page->ticked(1));
    EXPECT_TRUE(page->Btn_UpgradeStart->isEnabled());
}

// The texts of the meta labels and of Combo_Delay, in MetaTextLabels order.
QStringList metaTexts(const TForm_Main &form) {
    QStringList out;
    for (const char *name : MetaTextLabels) {
        if (const auto *label = form.findChild<QLabel *>(QLatin1String(name)))
            out << label->text();
        else if (const auto *combo = form.findChild<QComboBox *>(QLatin1String(name)))
            out << combo->currentText();
    }
    return out;
}

TEST_F(UpgradePageTest, AHexFileWithoutMetaBlockIsRefusedBeforeTheLineIsScannedOrListed) {
    addDevice(device(1, 3, 7));
    found({1});
    open();
    const QString bare = dir.filePath("bare.hex");
    test::HexWriter w(test::Extended::Linear04, false);
    w.data(Start, test::Pattern(256, 5), 16);
    ASSERT_TRUE(test::WriteFile(bare, w.finish()));
    link.Serial->Writes.clear();
    dlg.Paths.push_back(bare);
    page->Btn_LoadHEXClick();
    EXPECT_EQ(dlg.Messages, QStringList({"No Meta Block", "Error - Load Hex File"}));
    EXPECT_TRUE(link.Serial->Writes.empty()) << "no ID scan, no boot-mode query, no listing";
    EXPECT_FALSE(page->Btn_UpgradeStart->isEnabled());
    EXPECT_EQ(page->HexGrid.image().rowCount(), 0);
}

// Refused loads of both kinds after a good one: the meta labels are emptied, the refusal is a red line,
// and the lengths and CRCs of the good load stood in black.
TEST_F(UpgradePageTest, ARefusedLoadEmptiesTheMetaLabelsAndOnlyRefusalsAreRed) {
    form->Bus.TransportMode = TransportTcp;
    open();
    listWith(hexPath);
    const QStringList shown = metaTexts(*form);
    ASSERT_EQ(shown.size(), static_cast<int>(std::size(MetaTextLabels)));
    EXPECT_EQ(shown.at(1), QStringLiteral("74565")) << shown.join(", ").toStdString(); // 0x12345
    const auto line = [this](const QString &start) -> const UpgradeLogLine * {
        for (const UpgradeLogLine &l : page->Log.lines())
            if (l.Text.startsWith(start))
                return &l;
        return nullptr;
    };
    for (const char *plain : {"Hex Length: ", "Hex SUM CRC: "}) {
        ASSERT_NE(line(QLatin1String(plain)), nullptr) << plain;
        EXPECT_FALSE(line(QLatin1String(plain))->Red) << plain;
    }

    const QString wide = dir.filePath("wide.hex");
    test::MetaFields meta;
    meta.StartAddress = Start;
    meta.StopAddress = Start + 1024;
    meta.BlockSize = 251; // wider than a frame carries
    test::HexWriter w(test::Extended::Linear04, false);
    w.data(Start, test::Pattern(1024, 2), 16);
    w.data(meta.StopAddress, test::MetaBlockBytes(meta, false), 16);
    ASSERT_TRUE(test::WriteFile(wide, w.finish()));
    listWith(wide);
    EXPECT_EQ(metaTexts(*form), QStringList(shown.size(), QString()));
    ASSERT_NE(line(QStringLiteral("Program Size Error")), nullptr);
    EXPECT_TRUE(line(QStringLiteral("Program Size Error"))->Red);

    form->Bus.TransportMode = TransportSerial;
    listWith(hexPath);
    ASSERT_EQ(metaTexts(*form), shown);
    QFile::resize(binPath, 1000); // not whole rows
    listWith(binPath);
    EXPECT_EQ(metaTexts(*form), QStringList(shown.size(), QString()));
    ASSERT_NE(line(QStringLiteral("BIN Size Error")), nullptr);
    EXPECT_TRUE(line(QStringLiteral("BIN Size Error"))->Red);
}

TEST_F(UpgradePageTest, CancelledChoiceDisablesTheStart) {
    open();
    page->Btn_UpgradeStart->setEnabled(true);
    page->Btn_LoadHEXClick(); // no path queued: cancelled
    EXPECT_FALSE(page->Btn_UpgradeStart->isEnabled());
    EXPECT_TRUE(page->Edit_HEXPath->text().isEmpty());
}

struct TransportLoad {
    const char *Name;
    int Transport;
    bool Bin;
    bool GridShown;
    bool Enabled;
    int Rows; // image rows afterwards
    QStringList Messages;
};

void PrintTo(const TransportLoad &c, std::ostream *os) {
    *os << c.Name;
}

class UpgradePageLoad : public UpgradePageTest, public ::testing::WithParamInterface<TransportLoad> {};

TEST_P(UpgradePageLoad, EachTransportLoadsWhatItCanProgram) {
    const TransportLoad &c = GetParam();
    form->Bus.TransportMode = c.Transport;
    open();
    listWith(c.Bin ? binPath : hexPath);
    page->Btn_UpgradeStart->setEnabled(page->LoadFirmwareFile() == 0);
    EXPECT_EQ(page->Grid_Dev->isHidden(), !c.GridShown);
    EXPECT_EQ(page->Btn_UpgradeStart->isEnabled(), c.Enabled);
    EXPECT_EQ(page->HexGrid.image().rowCount(), c.Rows);
    EXPECT_EQ(bootFrames(), 0) << "no device list outside a HEX load on the RS-485 line";
    EXPECT_EQ(dlg.Messages.mid(0, c.Messages.size()), c.Messages);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, UpgradePageLoad,
    ::testing::Values(
        TransportLoad{"TcpHex", TransportTcp, false, false, true, 10, {}},
        TransportLoad{"TcpBinRefused", TransportTcp, true, false, false, 0, {"Error - Load BIN File"}},
        TransportLoad{"RadioLoadsNothing", TransportRadio, false, true, true, 0, {}},
        TransportLoad{"RadioBinRefused", TransportRadio, true, true, false, 0, {"Error - Load BIN File"}},
        TransportLoad{"SerialBin", TransportSerial, true, true, true, 2, {}}),
    [](const ::testing::TestParamInfo<TransportLoad> &info) { return std::string(info.param.Name); });

TEST_F(UpgradePageTest, MixedChainGivesItsRowsAndTicks) {
    addDevice(device(1, 3, 7)); // older software: ticked
    sim::SimDevice bare = device(2, 3, 7);
    bare.Boot->Unsupported = {0x01, 0x02, 0x03, 0x04};
    addDevice(std::move(bare)); // every information command unsupported: 120.120 does not fit
    sim::SimDevice longModel = device(3, 4, 0);
    longModel.Boot->Model = "ABCDEFGHIJKLMNOP";
    addDevice(std::move(longModel)); // same software, running: not ticked
    addDevice(device(4, 255, 0));    // software major 255: never ticked
    sim::SimDevice inBoot = device(5, 5, 0);
    inBoot.Boot->StartInBoot = true;
    addDevice(std::move(inBoot)); // in its bootloader: ticked whatever its software
    found({1, 2, 3, 4, 5, 6});    // 6 was found by the scan and has gone silent since
    open();
    listWith(hexPath);

    ASSERT_EQ(page->Grid_Dev->rowCount(), 7);
    EXPECT_EQ(row(0), (QStringList{"ID", "", "Mode", "Model Name", "Serial Number", "Product ID", "Boot SW",
                                   "HW", "SW"}));
    const QString pid = QString::number(0x12345);
    const QStringList expected[] = {
        {" 1", "", "Normal", "HV-5000", "SN00000000000001", pid, "V02", "2.10", "3.07"},
        {" 2", "", "Normal", "xxxxxxxxxx", "xxxxxxxxxxxxxxxx", pid, "V02", "120.120", "0.00"},
        {" 3", "", "Normal", "ABCDEFGHIJ", "SN00000000000003", pid, "V02", "2.10", "4.00"},
        {" 4", "", "Normal", "HV-5000", "SN00000000000004", pid, "V02", "2.10", "255.00"},
        {" 5", "", "Boot", "HV-5000", "SN00000000000005", pid, "V02", "2.10", "5.00"},
        {" 6", "", "Boot", "??", "??", "??", "V02", "??", "??"}}; // no Modbus reply either
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(row(r), expected[r - 1]) << r;
        EXPECT_EQ(cellText(r, 0), QString::number(r));
    }
    const bool ticks[] = {true, false, false, false, true, false};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(page->ticked(r), ticks[r - 1]) << r;
    EXPECT_EQ(page->Grid_Dev->item(1, UpgradePage::SwColumn)->background().color(), QColor(Qt::yellow));

    // A double click on the tick column toggles a selectable device only.
    for (const int r : {1, 3, 4, 6})
        page->Grid_DevDblClick(r, UpgradePage::TickColumn);
    page->Grid_DevDblClick(5, 4); // not the tick column
    const bool after[] = {false, false, true, false, true, false};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(page->ticked(r), after[r - 1]) << r;
}

// What a cell needs to show its text whole: the delegate's own measure, in the grid's font.
int cellNeeds(const QTableView *grid, const QModelIndex &index) {
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.fontMetrics = grid->fontMetrics();
    return grid->itemDelegate()->sizeHint(option, index).width();
}

// The header texts and cells of a grid that are cut, one line each.
QStringList cutCells(const QTableView *grid) {
    QStringList cut;
    const QAbstractItemModel *model = grid->model();
    const QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        const int width = grid->columnWidth(c);
        if (!header->isHidden() && header->sectionSizeHint(c) > width)
            cut << QStringLiteral("%1 header %2 \"%3\" needs %4, has %5")
                       .arg(grid->objectName())
                       .arg(c)
                       .arg(model->headerData(c, Qt::Horizontal).toString())
                       .arg(header->sectionSizeHint(c))
                       .arg(width);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data().toString();
            if (!text.isEmpty() && cellNeeds(grid, index) > width)
                cut << QStringLiteral("%1 row %2 column %3 \"%4\" needs %5, has %6")
                           .arg(grid->objectName())
                           .arg(r)
                           .arg(c)
                           .arg(text)
                           .arg(cellNeeds(grid, index))
                           .arg(width);
        }
    }
    return cut;
}

TEST_F(UpgradePageTest, EveryHeaderAndCellOfBothGridsShowsWhole) {
    sim::SimDevice running = device(1, 3, 7);
    running.Boot->Model = "HV10K3P24KTL-EU";
    addDevice(std::move(running));
    sim::SimDevice bare = device(2, 3, 7);
    bare.Boot->Unsupported = {0x01, 0x02, 0x03, 0x04};
    addDevice(std::move(bare)); // 120.120 and ten "x"
    sim::SimDevice inBoot = device(3, 5, 0);
    inBoot.Boot->StartInBoot = true;
    addDevice(std::move(inBoot));
    found({1, 2, 3});
    form->resize(800, 600);
    form->show();
    open();
    listWith(hexPath);
    ASSERT_EQ(page->Grid_Dev->rowCount(), 4);
    EXPECT_EQ(cellText(1, 5), QStringLiteral("HV10K3P24K"));
    QStringList cut = cutCells(page->Grid_Dev) + cutCells(page->Grid_HEX);
    // What a run writes into the software column later stands whole as well.
    page->setDeviceCell(1, UpgradePage::SwColumn, QStringLiteral("Done"));
    page->setDeviceCell(2, UpgradePage::SwColumn, QStringLiteral("0.00"));
    for (const QString &line : cutCells(page->Grid_Dev))
        if (!cut.contains(line))
            cut << line;
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(UpgradePageTest, TheImageGridsHeaderShowsWholeBeforeAnImageIsLoaded) {
    form->resize(800, 600);
    form->show();
    open();
    ASSERT_EQ(page->Grid_HEX->model()->columnCount(), 2);
    const QStringList cut = cutCells(page->Grid_HEX);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(UpgradePageTest, AnEarlierListingIsNotKeptForADeviceThatNoLongerAnswers) {
    addDevice(device(1, 3, 7));
    found({1});
    open();
    listWith(hexPath);
    ASSERT_TRUE(page->ticked(1));
    sim::Fault silent;
    silent.SlaveId = 1;
    chain.addFault(silent);
    listWith(hexPath);
    EXPECT_EQ(row(1).mid(5), (QStringList{"??", "V02", "??", "??"}));
    EXPECT_FALSE(page->ticked(1));
    page->Grid_DevDblClick(1, UpgradePage::TickColumn);
    EXPECT_FALSE(page->ticked(1));
}

TEST_F(UpgradePageTest, PreselectionFollowsSoftwareBootModeAndFit) {
    struct Case {
        const char *Name;
        int SwMajor;
        int SwMinor;
        int AppRunning;
        bool Fits;
        bool Selected;
        int AppRunningAfter;
    };
    const Case cases[] = {{"older software", 3, 99, 1, true, true, 1},
                          {"same software", 4, 0, 1, true, false, 1},
                          {"newer software", 4, 1, 1, true, false, 1},
                          {"newer, in its bootloader", 9, 0, 0, true, true, 0},
                          {"software 0.00 counts as bootloader", 0, 0, 1, true, true, 0},
                          {"older but other hardware", 3, 0, 1, false, false, 1},
                          {"in its bootloader, other hardware", 3, 0, 0, false, false, 0},
                          {"major 255", 255, 0, 0, true, false, 0}};
    open();
    listWith(hexPath); // no device: the image only
    upgradeTool &t = page->Tool;
    for (const Case &c : cases) {
        t.DeviceIds[7] = 7;
        t.Selected[7] = 0;
        t.AppRunning[7] = c.AppRunning;
        t.ProductIds[7] = 0x12345;
        t.ProductIdKnown[7] = 1;
        t.HwVersions[7][1] = {2, c.Fits ? 10 : 11};
        t.SwVersions[7][1] = {c.SwMajor, c.SwMinor};
        page->PreselectDevices();
        EXPECT_EQ(t.Selected[7], c.Selected ? 1 : 0) << c.Name;
        EXPECT_EQ(t.AppRunning[7], c.AppRunningAfter) << c.Name;
    }
}

struct DropCase {
    const char *Name;
    const char *File;
    bool PageOpen;
    bool Busy;
    bool Loaded;
};

void PrintTo(const DropCase &c, std::ostream *os) {
    *os << c.Name;
}

class UpgradePageDrop : public UpgradePageTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(UpgradePageDrop, OnlyAHexFileOnTheIdlePageIsLoaded) {
    const DropCase &c = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(c.File));
    QFile::copy(hexPath, path);
    if (c.PageOpen)
        open();
    if (c.Busy)
        ++form->LineBusy;
    form->OnDropFiles({path, hexPath});
    if (c.Busy)
        --form->LineBusy;
    EXPECT_EQ(page->Edit_HEXPath->text(), c.Loaded ? path : QString()) << c.Name;
    EXPECT_EQ(page->HexGrid.image().rowCount() > 0, c.Loaded);
    EXPECT_EQ(page->Btn_UpgradeStart->isEnabled(), c.Loaded);
    EXPECT_EQ(form->Bus.FoundIds[1], 0) << "a drop fires no ID scan";
}

INSTANTIATE_TEST_SUITE_P(Drops, UpgradePageDrop,
                         ::testing::Values(DropCase{"HexOnOpenPage", "a.hex", true, false, true},
                                           DropCase{"MixedCaseHex", "b.HeX", true, false, true},
                                           DropCase{"BinIgnored", "c.bin", true, false, false},
                                           DropCase{"PageNotOpen", "d.hex", false, false, false},
                                           DropCase{"WhileBusy", "e.hex", true, true, false}),
                         [](const ::testing::TestParamInfo<DropCase> &info) {
                             return std::string(info.param.Name);
                         });

TEST_F(UpgradePageTest, ControlsThatReachTheLineAreHeldWhileTheListingRuns) {
    addDevice(device(1, 3, 7));
    found({1});
    form->Combo_SelectMode->addItem(QStringLiteral("Mode"));
    open();
    dlg.Paths.push_back(hexPath);
    const std::vector<QWidget *> held{
        page->Btn_LoadHEX,          page->Btn_UpgradeStart,    page->Combo_Delay,
        form->Image_DataLog,        form->Combo_SelectMode,    form->OpenPort,
        form->ClosePortButton,      form->Image_Firmware,      form->Image_Country_USA,
        form->Image_Country_Genman, form->Image_Country_French};
    page->Btn_UpgradeStart->setEnabled(true);
    std::vector<bool> before;
    for (QWidget *w : held)
        before.push_back(w->isEnabled());
    bool checked = false;
    clock.setPumpHook([&] {
        if (checked || page->Grid_Dev->rowCount() < 2)
            return;
        checked = true;
        EXPECT_TRUE(page->busy());
        for (QWidget *w : held)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        const bool tick = page->ticked(1);
        page->Grid_DevDblClick(1, UpgradePage::TickColumn);
        EXPECT_EQ(page->ticked(1), tick) << "ticks stay while the line is busy";
        form->OnDropFiles({hexPath}); // ignored, no second listing inside this one
    });
    page->Btn_LoadHEXClick();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(page->busy());
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i] != page->Btn_UpgradeStart) {
            EXPECT_EQ(held[i]->isEnabled(), before[i]) << held[i]->objectName().toStdString();
        }
    }
    EXPECT_TRUE(page->Btn_UpgradeStart->isEnabled());
}

TEST_F(UpgradePageTest, ClosingDuringARunStopsItAtTheNextBlockAndClosesOnceItEnded) {
    sim::SimDevice d = device(1, 3, 7);
    d.Boot->BaudCode = 2; // the image's rate
    addDevice(std::move(d));
    found({1});
    open();
    listWith(hexPath);
    ASSERT_TRUE(page->ticked(1));
    page->Form_Message->Modal = false;
    form->show(); // a window never shown gets no close event
    int closes = 0;
    bool closedInside = true;
    clock.setPumpHook([&] {
        const auto &lines = page->Log.lines();
        if (closes > 0 || std::none_of(lines.begin(), lines.end(), [](const UpgradeLogLine &l) {
                return l.Text == QLatin1String("Step5 - Programming");
            }))
            return;
        ++closes;
        closedInside = form->close();
    });
    page->Btn_UpgradeStartClick();
    EXPECT_FALSE(closedInside) << "the window stays while the run ends";
    EXPECT_EQ(page->Form_Message->Label1->text(), "Failed");
    const auto &lines = page->Log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const UpgradeLogLine &l) {
        return l.Red && l.Text.contains("Programming Stopped");
    }));
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const UpgradeLogLine &l) { return l.Text == QLatin1String("In V02 Procedure"); }),
        1)
        << "no further attempt after the stop";
    EXPECT_TRUE(form->isVisible());
    QApplication::processEvents(); // the close asked for comes now
    EXPECT_FALSE(form->isVisible());
}

// The run's log holds a line with this text.
bool logged(const UpgradePage &page, const QString &text) {
    const auto &lines = page.Log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const UpgradeLogLine &l) { return l.Text == text; });
}

// The Wi-Fi module's link, keeping each frame sent with its time on the run's clock.
class TimedSocketLink : public test::SimSocketLink {
public:
    using SimSocketLink::SimSocketLink;
    int send(int handle, const std::uint8_t *bytes, int length) override {
        Sent.push_back({appClock().nowMs(), QByteArray(reinterpret_cast<const char *>(bytes), length)});
        return SimSocketLink::send(handle, bytes, length);
    }
    struct Frame {
        qint64 AtMs;
        QByteArray Bytes;
    };
    std::vector<Frame> Sent;
};

// A run of the page against one device whose bootloader takes the image's software 4.00 (or, when it
// keeps its old one, fails the version check); act runs once, at the moment given.
class UpgradePageRunTest : public UpgradePageTest {
protected:
    // Devices 1 to devices, alike, with the bootloader version given; device 1 leaves its first `missed`
    // frames of the command firstMissed unanswered (0: none).
    void prepareRun(bool oldVersionAfter = false, bool inBoot = false, int devices = 1, int bootVersion = 2,
                    std::uint8_t firstMissed = 0, int missed = 1) {
        // The image's rate; one that sits in its bootloader is listed at that rate, so its image runs at
        // 38400.
        if (inBoot)
            writeImage(38400);
        for (int id = 1; id <= devices; ++id) {
            sim::SimDevice d = device(id, 3, 7);
            d.Boot->Version = bootVersion;
            d.Boot->BaudCode = inBoot ? 3 : 2;
            d.Boot->SwAfter[1] = {4, 0};
            d.Boot->Faults.OldVersionAfter = oldVersionAfter;
            d.Boot->StartInBoot = inBoot;
            if (id == 1 && firstMissed != 0)
                d.Boot->Faults.Silent[firstMissed] = missed;
            addDevice(std::move(d));
            found({id});
        }
        open();
        boot->setClock([] { return appClock().nowMs(); });
        listWith(hexPath);
        for (int id = 1; id <= devices; ++id)
            ASSERT_TRUE(page->ticked(id)) << id;
        page->Form_Message->Modal = false;
        form->show(); // a window never shown gets no close event
    }
    void runActingWhen(const std::function<bool()> &moment, const std::function<void()> &act) {
        bool acted = false;
        clock.setPumpHook([&] {
            if (acted || !moment())
                return;
            acted = true;
            act();
        });
        page->Btn_UpgradeStartClick();
        clock.setPumpHook({});
        ASSERT_TRUE(acted);
    }
    // Once the line has been logged nth times.
    std::function<bool()> onLine(const char *line, int nth = 1) const {
        return [this, line, nth] {
            const auto &lines = page->Log.lines();
            return std::count_if(lines.begin(), lines.end(), [&](const UpgradeLogLine &l) {
                       return l.Text == QLatin1String(line);
                   }) >= nth;
        };
    }
    // The device has heard every block; the last one's wait runs.
    std::function<bool()> afterTheLastBlock() const {
        return [this] { return boot->blocksHeard(1) == ImageBytes / 128; };
    }
    QString result() const {
        return page->Form_Message->Label1->text() + " / " + page->Form_Message->Label2->text();
    }
    std::string logText() const {
        QString text;
        for (const UpgradeLogLine &l : page->Log.lines())
            text += l.Text + '\n';
        return text.toStdString();
    }
    // Device 1 behind the Wi-Fi module, the image loaded on the TCP transport; device 1 leaves the first
    // frames of command missed unanswered.
    void prepareWifiRun(std::uint8_t missed, int frames) {
        sim::SimDevice d = device(1, 3, 7);
        d.Boot->Version = 3;
        d.Boot->SwAfter[1] = {4, 0};
        if (frames > 0)
            d.Boot->Faults.Silent[missed] = frames;
        addDevice(std::move(d));
        form->Bus.Client.setBackend(socket);
        form->Bus.TransportMode = TransportTcp;
        form->Bus.TcpHost = QStringLiteral("127.0.0.1");
        form->Bus.TcpPort = QStringLiteral("5001"); // the in-process module takes it; nothing listens there
        open();
        boot->setClock([] { return appClock().nowMs(); });
        dlg.Paths.push_back(hexPath);
        page->Btn_LoadHEXClick();
        ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());
        page->Form_Message->Modal = false;
        form->show(); // a window never shown gets no close event
    }
    // The bootloader commands the devices heard from the frame given on (counted as framesHeard counts).
    std::vector<std::uint8_t> commandsHeard(std::size_t from = 0) const {
        const std::vector<sim::LogEntry> entries = chain.log().entries();
        std::vector<std::uint8_t> commands;
        std::size_t frame = 0;
        for (const sim::LogEntry &e : entries) {
            if (e.Dir != sim::Direction::Rx || frame++ < from)
                continue;
            if (e.Bytes.size() > 5 && e.Bytes[2] == 0xFF && e.Bytes[3] == 0xFF)
                commands.push_back(e.Bytes[5]);
        }
        return commands;
    }
    // Device 1 with its application and a BIN bootloader at the BIN run's rate, the BIN image loaded.
    void prepareBinRun() {
        addDevice(test::BinBootDevice(0x00012345));
        found({1});
        open();
        boot->setClock([] { return appClock().nowMs(); });
        listWith(binPath);
        ASSERT_GT(page->HexGrid.image().rowCount(), 0);
        page->Form_Message->Modal = false;
        form->show(); // a window never shown gets no close event
    }
    std::size_t framesHeard() const {
        const std::vector<sim::LogEntry> entries = chain.log().entries();
        return static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [](const sim::LogEntry &e) { return e.Dir == sim::Direction::Rx; }));
    }

    std::shared_ptr<TimedSocketLink> socket = std::make_shared<TimedSocketLink>(chain);
};

// Before the first block goes out, and after the last.
class LanguageDuringARun : public UpgradePageRunTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(LanguageDuringARun, APictureClickedWhileTheRunHoldsTheLineChangesNothing) {
    prepareRun();
    const std::vector<PictureButton *> pictures{form->Image_Country_USA, form->Image_Country_Genman,
                                                form->Image_Country_French};
    for (PictureButton *p : pictures)
        ASSERT_TRUE(p->isEnabled()) << p->objectName().toStdString();
    const int language = form->LanguageIndex;
    runActingWhen(onLine(GetParam()), [&] {
        for (PictureButton *p : pictures)
            EXPECT_FALSE(p->isEnabled()) << p->objectName().toStdString();
        test::UserClick(form->Image_Country_Genman);
    });
    EXPECT_EQ(result(), "FIRMWARE UPGRADE / COMPLETED");
    EXPECT_FALSE(logged(*page, QStringLiteral("   Programming Stopped")));
    EXPECT_EQ(boot->flash(1).size(), static_cast<std::size_t>(ImageBytes));
    for (PictureButton *p : pictures)
        EXPECT_TRUE(p->isEnabled()) << p->objectName().toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "no restart, then or later";
    EXPECT_FALSE(form->RestartRequested);
    EXPECT_EQ(form->LanguageIndex, language);
    EXPECT_EQ(form->Label_SelectLanguage->text(), "English");
}

INSTANTIATE_TEST_SUITE_P(Moments, LanguageDuringARun,
                         ::testing::Values("Step5 - Programming", "Step6 - Bank Close"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "BeforeTheFirstBlock"
                                                                : "AfterTheLastBlock");
                         });

// The image that comes with the program, run on device 1 of the bundled chain: one click on a picture of
// the top strip once the first blocks have gone out opens nothing and queues nothing, the blocks go on in
// order to the end, and every control has its enabled state of before the run back.
class StripPictureDuringARun : public UpgradePageRunTest, public ::testing::WithParamInterface<const char *> {
protected:
    void prepareBundledRun() {
        const QString resources = QStringLiteral(HVN_SOURCE_DIR "/resources");
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::loadChainFile((resources + "/sim/chain.ini").toStdString(), devices, error))
            << error;
        ASSERT_TRUE(devices.at(0).Boot.has_value());
        addDevice(devices.at(0));
        found({1});
        open();
        boot->setClock([] { return appClock().nowMs(); });
        listWith(resources + "/firmware/HV10K3P_V4.00.hex");
        ASSERT_TRUE(page->ticked(1));
        page->Form_Message->Modal = false;
        form->show();
    }
    // The block addresses in the order their frames went out.
    std::vector<std::uint32_t> blockAddresses() const {
        std::vector<std::uint32_t> addresses;
        for (const auto &w : link.Serial->Writes) {
            const QByteArray &b = w.bytes;
            if (b.size() > 10 && static_cast<std::uint8_t>(b[2]) == 0xFF &&
                static_cast<std::uint8_t>(b[3]) == 0xFF && static_cast<std::uint8_t>(b[5]) == 0x10)
                addresses.push_back(static_cast<std::uint8_t>(b[6]) | static_cast<std::uint8_t>(b[7]) << 8 |
                                    static_cast<std::uint8_t>(b[8]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[9])) << 24);
        }
        return addresses;
    }
};

TEST_P(StripPictureDuringARun, AClickOpensNothingAndTheBlocksGoOn) {
    ASSERT_NO_FATAL_FAILURE(prepareBundledRun());
    auto *picture = form->findChild<PictureButton *>(QLatin1String(GetParam()));
    ASSERT_NE(picture, nullptr);
    picture->show(); // the protocol pictures take turns; the device's protocol would show either
    const std::vector<QWidget *> controls{
        form->Image_SyncClock,   form->Image_DataLog,     form->Image_Firmware,   form->Image_AutoID,
        form->Image_OpenGridSet, form->Image_SaveGridSet, form->Image_QuarterLog, form->Image_KavelSun,
        form->Image_SunKavel,    form->OpenPort,          form->ClosePortButton};
    std::vector<bool> before;
    for (QWidget *w : controls)
        before.push_back(w->isEnabled());
    const QStringList messages = dlg.Messages;
    const QStringList prompts = dlg.Prompts;
    bool enabledAtTheClick = true;
    runActingWhen([this] { return boot->blocksHeard(1) == 3; },
                  [&] {
                      enabledAtTheClick = picture->isEnabled();
                      test::UserClick(picture);
                  });
    EXPECT_FALSE(enabledAtTheClick);
    EXPECT_EQ(dlg.Messages, messages) << "no box opened";
    EXPECT_EQ(dlg.Prompts, prompts) << "no code asked for";
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0) << "no command queued for later";
    EXPECT_EQ(result(), "FIRMWARE UPGRADE / COMPLETED");
    const std::vector<std::uint32_t> addresses = blockAddresses();
    ASSERT_GT(addresses.size(), 3U);
    EXPECT_EQ(static_cast<int>(addresses.size()), boot->blocksHeard(1));
    for (std::size_t i = 1; i < addresses.size(); ++i)
        EXPECT_GT(addresses[i], addresses[i - 1]) << "block " << i << " out of order";
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i]->isEnabled(), before[i]) << controls[i]->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pictures, StripPictureDuringARun,
                         ::testing::Values("Image_SyncClock", "Image_DataLog", "Image_Firmware",
                                           "Image_AutoID", "Image_OpenGridSet", "Image_SaveGridSet",
                                           "Image_QuarterLog", "Image_KavelSun", "Image_SunKavel"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).substr(6);
                         });

// Every block has gone out: the device finishes on its own, and the version check says how the run went.
// The window closes once the run has ended.
struct LateStop {
    const char *Name;
    bool InTheLastBlocksWait; // else at the bank close
    bool OldVersionAfter;
    bool InBoot; // programmed by the first procedure, with none left for the next
    const char *Result;
};

void PrintTo(const LateStop &c, std::ostream *os) {
    *os << c.Name;
}

class StopAfterTheLastBlock : public UpgradePageRunTest, public ::testing::WithParamInterface<LateStop> {};

TEST_P(StopAfterTheLastBlock, LeavesTheOutcomeToTheVersionCheck) {
    const LateStop &c = GetParam();
    prepareRun(c.OldVersionAfter, c.InBoot);
    bool closedInside = true;
    runActingWhen(c.InTheLastBlocksWait ? afterTheLastBlock() : onLine("Step6 - Bank Close"),
                  [&] { closedInside = form->close(); });
    EXPECT_FALSE(closedInside) << "the window stays while the run ends";
    EXPECT_TRUE(result().startsWith(QLatin1String(c.Result))) << result().toStdString();
    EXPECT_FALSE(logged(*page, QStringLiteral("   Programming Stopped")));
    EXPECT_EQ(logged(*page, QStringLiteral("   ID1: Check SV Error")), c.OldVersionAfter);
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopAfterTheLastBlock,
    ::testing::Values(LateStop{"InTheLastBlocksWait", true, false, false, "FIRMWARE UPGRADE / COMPLETED"},
                      LateStop{"AtTheBankClose", false, false, false, "FIRMWARE UPGRADE / COMPLETED"},
                      LateStop{"AtTheBankCloseOldVersionAfter", false, true, false, "Uncertain Results"},
                      LateStop{"AtTheBankCloseOfADeviceInItsBootloader", false, false, true,
                               "FIRMWARE UPGRADE / COMPLETED"}),
    [](const ::testing::TestParamInfo<LateStop> &info) { return std::string(info.param.Name); });
// A close asked while the listing (with its ID scan) or a run holds the line closes the window once that
// step has ended, after the run's result; opened again, a load and a run leave the window open.
class CloseDuringAStep : public UpgradePageRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseDuringAStep, ClosesTheWindowOnceTheStepHasEndedAndNeverAgain) {
    const bool inTheRun = GetParam();
    prepareRun();
    bool closedAtOnce = true;
    const auto close = [&] { closedAtOnce = test::UserCloses(form.get()); };
    if (inTheRun) {
        runActingWhen(onLine("Step5 - Programming"), close);
        EXPECT_EQ(result(), "Failed / ");
    } else {
        bool asked = false;
        clock.setPumpHook([&] {
            if (!asked && page->busy()) {
                asked = true;
                close();
            }
        });
        dlg.Paths.push_back(hexPath);
        page->Btn_LoadHEXClick();
        clock.setPumpHook({});
        ASSERT_TRUE(asked);
        EXPECT_EQ(page->Grid_Dev->rowCount(), 2);
        EXPECT_EQ(row(1), (QStringList{" 1", "", "Normal", "HV-5000", "SN00000000000001",
                                       QString::number(0x12345), "V02", "2.10", "3.07"}));
        EXPECT_TRUE(page->ticked(1));
        EXPECT_TRUE(page->Btn_UpgradeStart->isEnabled());
    }
    EXPECT_FALSE(closedAtOnce) << "the window stays while the step holds the line";
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the step has ended: the window closes";

    form->show();
    dlg.Paths.push_back(hexPath);
    page->Btn_LoadHEXClick();
    ASSERT_TRUE(page->ticked(1));
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "a later load closes nothing";
    page->Btn_UpgradeStartClick();
    EXPECT_EQ(result(), "FIRMWARE UPGRADE / COMPLETED");
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "a later run closes nothing";
}

INSTANTIATE_TEST_SUITE_P(Steps, CloseDuringAStep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Run" : "ListingWithItsIdScan");
                         });

// After a run the list shows each device in the mode the run left it in: one whose Enter bootloader was
// confirmed as "Boot" until its Done is confirmed, whatever the listing before the run read.
struct ModesAfterARun {
    const char *Name;
    int StopInImageOf; // the device whose image a close stops (0: none)
    bool FirstsDoneUnanswered;
    bool FirstListedInItsBootloader;
    const char *Modes[2];
};

void PrintTo(const ModesAfterARun &c, std::ostream *os) {
    *os << c.Name;
}

class ListAfterARun : public UpgradePageRunTest, public ::testing::WithParamInterface<ModesAfterARun> {};

TEST_P(ListAfterARun, ShowsTheModeTheRunLeftEachDeviceIn) {
    const ModesAfterARun &c = GetParam();
    constexpr std::uint8_t Done = 0x14;
    for (const int id : {1, 2}) {
        sim::SimDevice d = device(id, 3, 7);
        d.Boot->BaudCode = 3; // the image's rate
        d.Boot->SwAfter[1] = {4, 0};
        if (id == 1) {
            d.Boot->StartInBoot = c.FirstListedInItsBootloader;
            if (c.FirstsDoneUnanswered)
                d.Boot->Faults.Silent[Done] = 1000;
        }
        addDevice(std::move(d));
    }
    writeImage(38400);
    found({1, 2});
    open();
    boot->setClock([] { return appClock().nowMs(); });
    listWith(hexPath);
    ASSERT_EQ(row(1).at(2), c.FirstListedInItsBootloader ? "Boot" : "Normal");
    ASSERT_TRUE(page->ticked(1));
    ASSERT_TRUE(page->ticked(2));
    page->Form_Message->Modal = false;
    form->show();
    if (c.StopInImageOf > 0)
        runActingWhen([this, id = c.StopInImageOf] { return boot->blocksHeard(id) >= 1; },
                      [this] { test::UserCloses(form.get()); });
    else
        page->Btn_UpgradeStartClick();
    for (const int id : {1, 2}) {
        const std::string mode = row(id).at(2).toStdString();
        EXPECT_EQ(mode, c.Modes[id - 1]) << id;
        EXPECT_EQ(boot->inBootloader(id), mode == "Boot") << id << ": the list shows what the device is in";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ListAfterARun,
    ::testing::Values(ModesAfterARun{"StoppedInTheFirstImage", 1, false, false, {"Boot", "Normal"}},
                      ModesAfterARun{"StoppedInTheSecondImage", 2, false, false, {"Normal", "Boot"}},
                      ModesAfterARun{"FirstsDoneUnanswered", 0, true, false, {"Boot", "Normal"}},
                      ModesAfterARun{
                          "FirstListedInItsBootloaderAndProgrammed", 0, false, true, {"Normal", "Normal"}}),
    [](const ::testing::TestParamInfo<ModesAfterARun> &info) { return std::string(info.param.Name); });

// A close during a run of two devices: what had begun on a device goes on (a device whose last block went
// out finishes and is checked), nothing new is started on one (no device taken into its bootloader, no
// processor or bank select, which erases, no block), and the run fails, the window closing once it ended.
struct StopMoment {
    const char *Name;
    int BootVersion; // 2: one device after the other; 3: both together
    // The close comes as the line is logged for the Nth time; with no line, once device 1 has heard
    // BlocksHeard blocks.
    const char *Line;
    int Nth;
    int BlocksHeard;
    bool Device1Programmed;
    bool Device2Entered; // devices that ran their application: the run had taken device 2 into its bootloader
};

void PrintTo(const StopMoment &m, std::ostream *os) {
    *os << m.Name;
}

// Bootloader commands that take a device on towards a new image.
bool startsOnADevice(const QByteArray &frame) {
    if (frame.size() < 6 || static_cast<std::uint8_t>(frame[2]) != 0xFF ||
        static_cast<std::uint8_t>(frame[3]) != 0xFF)
        return false;
    const auto command = static_cast<std::uint8_t>(frame[5]);
    return command == 0x05 || command == 0x06 || command == 0x11 || command == 0x12 || command == 0x10 ||
           command == 0x20;
}

class StopDuringATwoDeviceRun : public UpgradePageRunTest,
                                public ::testing::WithParamInterface<std::tuple<StopMoment, bool>> {};

TEST_P(StopDuringATwoDeviceRun, StartsNothingOnADeviceAfterTheClose) {
    const StopMoment &m = std::get<0>(GetParam());
    const bool inBoot = std::get<1>(GetParam());
    prepareRun(false, inBoot, 2, m.BootVersion);
    const std::vector<std::uint8_t> flashBefore = boot->flash(2);
    std::size_t framesAtClose = 0;
    std::vector<std::uint8_t> flashAtClose;
    bool closedInside = true;
    const std::function<bool()> moment =
        m.Line ? onLine(m.Line, m.Nth) : [this, &m] { return boot->blocksHeard(1) == m.BlocksHeard; };
    runActingWhen(moment, [&] {
        framesAtClose = link.Serial->Writes.size();
        flashAtClose = boot->flash(2);
        closedInside = form->close();
    });
    EXPECT_FALSE(closedInside) << "the window stays while the run ends";

    const auto &writes = link.Serial->Writes;
    for (std::size_t i = framesAtClose; i < writes.size(); ++i)
        EXPECT_FALSE(startsOnADevice(writes[i].bytes)) << writes[i].bytes.toHex(' ').toStdString();
    EXPECT_EQ(boot->flash(2), flashAtClose);
    if (!inBoot) {
        EXPECT_EQ(boot->flash(2), flashBefore);
        EXPECT_EQ(boot->inBootloader(2), m.Device2Entered);
        EXPECT_EQ(row(2).at(2).toStdString(), m.Device2Entered ? "Boot" : "Normal")
            << "the list shows what device 2 is in";
    }
    // Device 1's version reply: processor 1, software 4.00.
    const auto &lines = page->Log.lines();
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                          [](const UpgradeLogLine &l) {
                              return l.Text.startsWith("   Rx: FF FF 01 00 04 04 01 00 04 ");
                          }),
              m.Device1Programmed);
    EXPECT_EQ(logged(*page, QStringLiteral("   ID1: Not Programmed")), !m.Device1Programmed);
    EXPECT_TRUE(logged(*page, QStringLiteral("   ID2: Not Programmed")));
    EXPECT_TRUE(result().startsWith(QLatin1String("Failed"))) << result().toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopDuringATwoDeviceRun,
    ::testing::Combine(
        ::testing::Values(
            StopMoment{"Device1MidImage", 2, nullptr, 0, 3, false, false},
            StopMoment{"Device1LastBlocksWait", 2, nullptr, 0, ImageBytes / 128, true, false},
            StopMoment{"Device1BankClose", 2, "Step6 - Bank Close", 1, 0, true, false},
            StopMoment{"Device1Done", 2, "Step7 - Done", 1, 0, true, false},
            StopMoment{"Device2EnterBootloader", 2, "Step2 - Enter bootloader mode", 2, 0, true, false},
            StopMoment{"Device2BetweenItsEnterFrames", 2, "   ID2: Enter bootloader mode1 - OK", 1, 0, true,
                       false},
            StopMoment{"Device2SelectProcessor", 2, "Step3 - Select Processor", 2, 0, true, true},
            StopMoment{"BroadcastEnter", 3, "Step2 - Enter bootloader mode", 1, 0, false, false},
            StopMoment{"BroadcastEnterAfterDevice1", 3, "   ID1: Enter bootloader mode2 - OK", 1, 0, false,
                       false},
            StopMoment{"BroadcastSelectProcessor", 3, "Step3 - Select Processor", 1, 0, false, true},
            StopMoment{"Device2SelectBank", 2, "Step4 - Select Bank", 2, 0, true, true},
            StopMoment{"BroadcastSelectBank", 3, "Step4 - Select Bank", 1, 0, false, true}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<StopMoment, bool>> &info) {
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "InBoot" : "Running");
    });

// Device 1 is back on its old software after its image, and device 2 was kept from its image by the close:
// the run failed, whatever device 1's version check says.
struct FirstOfTwoStop {
    const char *Name;
    const char *Line;
    int Nth;
};

void PrintTo(const FirstOfTwoStop &m, std::ostream *os) {
    *os << m.Name;
}

class StopAfterTheFirstOfTwoDevices : public UpgradePageRunTest,
                                      public ::testing::WithParamInterface<FirstOfTwoStop> {};

TEST_P(StopAfterTheFirstOfTwoDevices, FailsWhenTheProgrammedDeviceFailsItsVersionCheck) {
    const FirstOfTwoStop &m = GetParam();
    prepareRun(true, false, 2, 2);
    runActingWhen(onLine(m.Line, m.Nth), [this] { form->close(); });
    EXPECT_TRUE(logged(*page, QStringLiteral("   ID1: Check SV Error")));
    EXPECT_TRUE(logged(*page, QStringLiteral("   ID2: Not Programmed")));
    EXPECT_EQ(result(), "Failed / ");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopAfterTheFirstOfTwoDevices,
    ::testing::Values(FirstOfTwoStop{"Device1Done", "Step7 - Done", 1},
                      FirstOfTwoStop{"Device2EnterBootloader", "Step2 - Enter bootloader mode", 2}),
    [](const ::testing::TestParamInfo<FirstOfTwoStop> &info) { return std::string(info.param.Name); });

// Device 1 missed the first frame of a step, and the window system hands in a close while the run waits
// to send it again. The close is seen before the retried frame: neither it nor any frame after it takes a
// device further, no flash is touched, and the run fails, the window closing once it ended.
struct RetryWait {
    const char *Name;
    int BootVersion;     // 2: one device after the other; 3: both together
    std::uint8_t Missed; // the command whose first frame device 1 leaves unanswered
    const char *Line;    // the wait after the missed try follows this line ...
    int CloseAfterMs;    // ... and the close comes this long after it, inside the wait
    bool Device1Entered;
    bool Device2Entered;
};

void PrintTo(const RetryWait &w, std::ostream *os) {
    *os << w.Name;
}

class CloseInARetryWait : public UpgradePageRunTest, public ::testing::WithParamInterface<RetryWait> {};

TEST_P(CloseInARetryWait, HoldsTheRetriedFrameBack) {
    const RetryWait &w = GetParam();
    prepareRun(false, false, 2, w.BootVersion, w.Missed);
    std::size_t framesAtClose = 0;
    const test::PostedClose close = test::RunWithAPostedClose(
        clock, form.get(), onLine(w.Line), w.CloseAfterMs,
        [&] { framesAtClose = link.Serial->Writes.size(); }, [this] { page->Btn_UpgradeStartClick(); });
    ASSERT_TRUE(close.Delivered);
    EXPECT_FALSE(close.Taken) << "the window stays while the run ends";

    const auto &writes = link.Serial->Writes;
    for (std::size_t i = framesAtClose; i < writes.size(); ++i)
        EXPECT_FALSE(startsOnADevice(writes[i].bytes)) << writes[i].bytes.toHex(' ').toStdString();
    const auto missed = std::count_if(writes.begin(), writes.end(), [&](const auto &f) {
        return startsOnADevice(f.bytes) && static_cast<std::uint8_t>(f.bytes[5]) == w.Missed;
    });
    EXPECT_EQ(missed, 1) << "the frame device 1 missed is not sent again";
    EXPECT_TRUE(logged(*page, QStringLiteral("   Programming Stopped")));
    EXPECT_TRUE(boot->flash(1).empty());
    EXPECT_TRUE(boot->flash(2).empty());
    EXPECT_EQ(boot->inBootloader(1), w.Device1Entered);
    EXPECT_EQ(boot->inBootloader(2), w.Device2Entered);
    EXPECT_EQ(result(), "Failed / ");
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CloseInARetryWait,
    ::testing::Values(
        RetryWait{"BeforeAFurtherEnter", 2, 0x06, "   ID1: Enter bootloader mode1 - OK", 1000, false, false},
        RetryWait{"BeforeARetriedSelectProcessor", 2, 0x11, "   ID:1 Select Processor 1 Error", 1000, true,
                  false},
        RetryWait{"BeforeARetriedSelectBank", 2, 0x12, "   ID1: Bank select Error", 3000, true, false},
        RetryWait{"BroadcastBeforeAFurtherEnter", 3, 0x06, "   ID1: Enter bootloader mode1 - OK", 1000, false,
                  false},
        RetryWait{"BroadcastBeforeARetriedSelectProcessor", 3, 0x11, "   ID:1 Select Processor 1 Error", 1000,
                  true, true},
        RetryWait{"BroadcastBeforeARetriedSelectBank", 3, 0x12, "   ID1: Bank select Error", 3000, true,
                  true}),
    [](const ::testing::TestParamInfo<RetryWait> &info) { return std::string(info.param.Name); });

// A close in the wait before device 1's bank select, while it sits in its bootloader: the boot procedure
// stops there, and the result comes without the wait meant for another attempt.
TEST_F(UpgradePageRunTest, AStoppedBootProcedureEndsWithoutTheWaitForAnotherAttempt) {
    prepareRun(false, true);
    qint64 postedAt = -1;
    const test::PostedClose close = test::RunWithAPostedClose(
        clock, form.get(), onLine("   ID:1 Select Processor 1 OK"), 2500, [&] { postedAt = clock.nowMs(); },
        [this] { page->Btn_UpgradeStartClick(); });
    ASSERT_TRUE(close.Delivered);
    EXPECT_EQ(result(), "Failed / ");
    EXPECT_TRUE(logged(*page, QStringLiteral("   Programming Stopped")));
    EXPECT_LT(clock.nowMs() - postedAt, 5000)
        << "the result comes with the stop, without the wait after the failed attempt";
}

// The window system hands in a close while a run sits in one of its waits before a device's first block
// (after a failed attempt, before a retried frame, for a bank select's reply, after a failed second enter,
// between the steps; over Wi-Fi between steps, between readiness polls, for the reply of a frame, before a
// resent block or another run): the wait ends with the close, the result comes within a second and a half of
// it on the run's clock, no frame goes out after it, no attempt begins, and the window closes once the run
// has ended.
struct WaitAtClose {
    const char *Name;
    bool Wifi;
    bool InBoot;             // device 1 sits in its bootloader (serial)
    std::uint8_t Missed;     // the command whose first frames device 1 leaves unanswered ...
    int MissedFrames;        // ... this many (0: none)
    const char *Line;        // the wait follows this line ...
    int CloseAfterMs;        // ... and the close comes this long after it, inside the wait
    std::uint8_t Unsent = 0; // a command that never goes out in the run (0: none)
    int BootVersion = 2;     // serial: 2, one device after the other; 3, all together
    bool Bin = false;        // serial: the BIN image
};

void PrintTo(const WaitAtClose &w, std::ostream *os) {
    *os << w.Name;
}

class CloseInARunsWait : public UpgradePageRunTest, public ::testing::WithParamInterface<WaitAtClose> {};

TEST_P(CloseInARunsWait, ACloseInTheWaitAfterAFailedAttemptStartsNoFurtherAttempt) {
    const WaitAtClose &w = GetParam();
    if (w.Wifi)
        ASSERT_NO_FATAL_FAILURE(prepareWifiRun(w.Missed, w.MissedFrames));
    else if (w.Bin)
        ASSERT_NO_FATAL_FAILURE(prepareBinRun());
    else
        ASSERT_NO_FATAL_FAILURE(prepareRun(false, w.InBoot, 1, w.BootVersion, w.Missed, w.MissedFrames));
    std::size_t framesAtClose = 0;
    std::size_t linesAtClose = 0;
    qint64 closedAt = -1;
    const std::vector<QWidget *> starters{
        form->Image_DataLog,     form->Image_Firmware,  form->Image_AutoID, form->Image_OpenGridSet,
        form->Image_SaveGridSet, form->ClosePortButton, page->Btn_LoadHEX,  page->Btn_UpgradeStart};
    bool held = false;
    const test::PostedClose close = test::RunWithAPostedClose(
        clock, form.get(), onLine(w.Line), w.CloseAfterMs,
        [&] {
            closedAt = clock.nowMs();
            framesAtClose = framesHeard();
            linesAtClose = page->Log.lines().size();
            held = std::none_of(starters.begin(), starters.end(), [](QWidget *c) { return c->isEnabled(); });
        },
        [this] { page->Btn_UpgradeStartClick(); });
    // The click returns once the result is shown.
    const qint64 resultAt = clock.nowMs();
    ASSERT_TRUE(close.Delivered) << logText();
    EXPECT_FALSE(close.Taken) << "the window stays while the run ends";
    EXPECT_TRUE(held) << "a control that starts something was enabled inside the wait";
    EXPECT_EQ(result(), "Failed / ");
    EXPECT_LE(resultAt - closedAt, 1500) << "the result " << resultAt - closedAt << " ms after the close";
    EXPECT_EQ(framesHeard(), framesAtClose) << "a frame after the close";
    const std::vector<std::uint8_t> heard = commandsHeard();
    if (w.Unsent != 0) {
        EXPECT_EQ(std::count(heard.begin(), heard.end(), w.Unsent), 0) << "the frame the close holds back";
    }
    const auto &lines = page->Log.lines();
    for (std::size_t i = linesAtClose; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].Text != QLatin1String("Step1 - Check Device") &&
                    lines[i].Text != QLatin1String("1. Check PID"))
            << "an attempt after the close";
        EXPECT_FALSE(lines[i].Text.endsWith(QLatin1String(" - Error")))
            << "a stop taken for a failed step: " << lines[i].Text.toStdString();
    }
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CloseInARunsWait,
    ::testing::Values(
        WaitAtClose{"AfterAFailedAttempt", false, true, 0x12, 1000, "Procedure Fail", 3400},
        WaitAtClose{"BeforeARetriedSelectProcessor", false, false, 0x11, 1,
                    "   ID:1 Select Processor 1 Error", 200},
        WaitAtClose{"InASelectBankRead", false, true, 0x12, 1000, "Step4 - Select Bank", 1000},
        WaitAtClose{"AfterAFailedSecondEnter", false, false, 0x06, 1, "   ID1: Enter bootloader mode1 - OK",
                    300},
        WaitAtClose{"WifiBeforeTheSelectBank", true, false, 0, 0, "   ID:1 Select Processor 1 OK", 1000},
        WaitAtClose{"WifiInTheReadinessWait", true, false, 0, 0, "   ID1: Bank select OK", 1300},
        WaitAtClose{"WifiBeforeAResentBlock", true, false, 0x20, 1, "     ...", 300},
        WaitAtClose{"WifiBeforeAnotherRun", true, false, 0x06, 1, "Retry...", 300},
        WaitAtClose{"WifiEarlyInTheWaitAfterTheEnter", true, false, 0, 0,
                    "   ID1: Enter bootloader mode2 - OK", 100, 0x11},
        WaitAtClose{"WifiForTheSelectProcessorsReply", true, false, 0x11, 1, "3. Processor Select", 1000},
        WaitAtClose{"WifiForTheSelectBanksReply", true, false, 0x12, 1, "4. Bank Select", 1000},
        WaitAtClose{"WifiForAFirstBlocksAcknowledgement", true, false, 0x20, 1, "5. Programming Data", 1000},
        WaitAtClose{"AfterTheEnter", false, false, 0, 0, "   ID1: Enter bootloader mode2 - OK", 1000, 0x11},
        WaitAtClose{"AfterTheSelectProcessor", false, false, 0, 0, "   ID:1 Select Processor 1 OK", 1000,
                    0x12},
        WaitAtClose{"AfterTheSelectBank", false, false, 0, 0, "   ID1: Bank select OK", 1000, 0x10},
        WaitAtClose{"BroadcastAfterTheSelectProcessor", false, false, 0, 0, "   ID:1 Select Processor 1 OK",
                    1000, 0x12, 3},
        WaitAtClose{"BroadcastAfterTheEnter", false, false, 0, 0, "   ID1: Enter bootloader mode2 - OK", 1000,
                    0x11, 3},
        WaitAtClose{"BroadcastAfterTheSelectBank", false, false, 0, 0, "   ID1: Bank select OK", 1000, 0x20,
                    3},
        WaitAtClose{"BinAfterTheEnter", false, false, 0, 0, "   ID1: Enter bootloader mode2 - OK", 1000, 0x11,
                    3, true},
        WaitAtClose{"WifiForTheCheckPidsReply", true, false, 0x00, 1, "1. Check PID", 1000, 0x05},
        WaitAtClose{"WifiForTheFirstEntersReply", true, false, 0x05, 1, "2. Enter Bootloader Mode", 1000,
                    0x06},
        WaitAtClose{"WifiForTheSecondEntersReply", true, false, 0x06, 1,
                    "   ID1: Enter bootloader mode1 - OK", 1000, 0x11}),
    [](const ::testing::TestParamInfo<WaitAtClose> &info) { return std::string(info.param.Name); });

// With no close, a run's fixed waits keep their length and the window's events run all through them: a
// 10 ms timer of the window never misses half a second, in the 5 s between the steps, the settling after
// the image and the version check alike.
TEST_F(UpgradePageRunTest, TheWindowKeepsPaintingThroughTheFixedWaits) {
    prepareRun();
    constexpr qint64 TimerMs = 10;
    qint64 lastBeat = clock.nowMs();
    qint64 largestGap = 0;
    const auto beat = [&] {
        const qint64 now = clock.nowMs();
        if (now - lastBeat < TimerMs)
            return;
        largestGap = std::max(largestGap, now - lastBeat);
        lastBeat = now;
    };
    qint64 processorSelectedAt = -1;
    qint64 bankSelectAt = -1;
    const auto firstSeen = [this](const char *line, qint64 &at) {
        if (at < 0 && onLine(line)())
            at = clock.nowMs();
    };
    clock.setPumpHook([&] {
        beat();
        firstSeen("   ID:1 Select Processor 1 OK", processorSelectedAt);
        firstSeen("Step4 - Select Bank", bankSelectAt);
    });
    page->Btn_UpgradeStartClick();
    beat();
    clock.setPumpHook({});
    EXPECT_EQ(result(), "FIRMWARE UPGRADE / COMPLETED");
    EXPECT_LT(largestGap, 500) << "the window froze for " << largestGap << " ms";
    ASSERT_GE(processorSelectedAt, 0);
    EXPECT_GE(bankSelectAt - processorSelectedAt, 5000) << "the wait between the steps keeps its length";
}

// A close after the image is through leaves the device to finish: the wait it comes in is not cut, the frames
// that finish what the device began go out (over Wi-Fi the last block again when its acknowledgement is lost,
// bank close and done, however late the bank close is answered), the run waits for the device's word and
// reports it, and the window closes after the result.
struct CloseAfterTheImage {
    const char *Name;
    bool Wifi;
    const char *Line; // the close comes this long after the line (none: after the device heard every block)
    int CloseAfterMs;
    int SpoiledAfterBlocks; // the reply to the frame after this many blocks is spoiled (-1: none) ...
    sim::Fault Spoil;       // ... by this fault
    std::vector<std::uint8_t> Finishing; // commands heard after the close
};

void PrintTo(const CloseAfterTheImage &c, std::ostream *os) {
    *os << c.Name;
}

class CloseOnceTheImageIsThrough : public UpgradePageRunTest,
                                   public ::testing::WithParamInterface<CloseAfterTheImage> {};

TEST_P(CloseOnceTheImageIsThrough, LeavesTheOutcomeToTheDevice) {
    const CloseAfterTheImage &c = GetParam();
    if (c.Wifi)
        ASSERT_NO_FATAL_FAILURE(prepareWifiRun(0, 0));
    else
        ASSERT_NO_FATAL_FAILURE(prepareRun());
    constexpr std::uint8_t BankClose = 0x13;
    bool spoiled = c.SpoiledAfterBlocks < 0;
    const std::function<bool()> moment = c.Line ? onLine(c.Line) : afterTheLastBlock();
    const auto closeMoment = [&] {
        if (!spoiled && boot->blocksHeard(1) == c.SpoiledAfterBlocks) {
            chain.addFault(c.Spoil);
            spoiled = true;
        }
        return moment();
    };
    std::size_t framesAtClose = 0;
    const test::PostedClose close = test::RunWithAPostedClose(
        clock, form.get(), closeMoment, c.CloseAfterMs, [&] { framesAtClose = framesHeard(); },
        [this] { page->Btn_UpgradeStartClick(); });
    ASSERT_TRUE(close.Delivered);
    EXPECT_FALSE(close.Taken) << "the window stays while the run ends";
    EXPECT_EQ(result(), "FIRMWARE UPGRADE / COMPLETED") << logText();
    EXPECT_FALSE(logged(*page, QStringLiteral("   Programming Stopped")));
    std::vector<std::uint8_t> after = commandsHeard(framesAtClose);
    for (const std::uint8_t command : c.Finishing) {
        const auto at = std::find(after.begin(), after.end(), command);
        EXPECT_TRUE(at != after.end()) << "command " << int(command) << " after the close";
        after.erase(after.begin(), at);
    }
    const std::vector<std::uint8_t> heard = commandsHeard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), BankClose), 1) << "the bank close is not sent again";
    if (c.Wifi) {
        const auto &sent = socket->Sent;
        for (std::size_t i = 1; i < sent.size(); ++i) {
            if (sent[i].Bytes == sent[i - 1].Bytes && static_cast<std::uint8_t>(sent[i].Bytes[5]) == 0x20) {
                // The acknowledgement's 5 s, then the 3 s before a block goes out again.
                EXPECT_GE(sent[i].AtMs - sent[i - 1].AtMs, 8000) << "a block sent again before its time";
            }
        }
    } else {
        qint64 lastBlockAt = -1;
        qint64 bankCloseAt = -1;
        for (const auto &w : link.Serial->Writes) {
            const bool bootFrame = w.bytes.size() > 5 && static_cast<std::uint8_t>(w.bytes[2]) == 0xFF &&
                                   static_cast<std::uint8_t>(w.bytes[3]) == 0xFF;
            const auto command = bootFrame ? static_cast<std::uint8_t>(w.bytes[5]) : 0;
            lastBlockAt = command == 0x10 ? w.atMs : lastBlockAt;
            bankCloseAt = command == BankClose && bankCloseAt < 0 ? w.atMs : bankCloseAt;
        }
        // 5 s for a device's late retry request, then the 5 s between the steps.
        EXPECT_GE(bankCloseAt - lastBlockAt, 10000)
            << "the waits after the last block run their whole length";
    }
    EXPECT_EQ(boot->flash(1).size(), static_cast<std::size_t>(ImageBytes));
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close asked for comes once the run has ended";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CloseOnceTheImageIsThrough,
    ::testing::Values(
        CloseAfterTheImage{
            "InTheWaitBeforeTheBankClose", false, "   Total Hex Length: 1280", 1000, -1, {}, {0x13, 0x14}},
        CloseAfterTheImage{"WifiForALateBankClosesReply",
                           true,
                           "6. Bank Close",
                           1000,
                           ImageBytes / 128,
                           {sim::FaultKind::LateReply, 1, 1, 2500},
                           {0x14, 0x90}},
        CloseAfterTheImage{"WifiInTheInternalProcedure", true, "8. Internal Procedure", 1000, -1, {}, {0x90}},
        CloseAfterTheImage{"WifiForTheLastBlocksLostAcknowledgement",
                           true,
                           nullptr,
                           1000,
                           ImageBytes / 128 - 1,
                           {sim::FaultKind::NoReply, 1, 1},
                           {0x20, 0x13, 0x14, 0x90}}),
    [](const ::testing::TestParamInfo<CloseAfterTheImage> &info) { return std::string(info.param.Name); });

// HEX, a dropped HEX and Upgrade after a load on the page: after a Disconnect there they say so and do
// nothing else (the page's own steps disable the connect button, which tells nothing of the connection); on a
// connection still open they act.
enum class PageButton { Hex, Drop, Upgrade };

struct ButtonOnConnection {
    const char *Name;
    PageButton Button;
    bool Wifi;
    bool Connected;
};

void PrintTo(const ButtonOnConnection &c, std::ostream *os) {
    *os << c.Name;
}

class UpgradePageButtons : public UpgradePageRunTest,
                           public ::testing::WithParamInterface<ButtonOnConnection> {};

TEST_P(UpgradePageButtons, ActOnlyWhileAConnectionIsOpen) {
    const ButtonOnConnection &c = GetParam();
    if (c.Wifi) {
        prepareWifiRun(0, 0);
    } else {
        // As prepareRun, with the page left shown for a drop.
        sim::SimDevice d = device(1, 3, 7);
        d.Boot->BaudCode = 2;
        d.Boot->SwAfter[1] = {4, 0};
        addDevice(std::move(d));
        found({1});
        open();
        boot->setClock([] { return appClock().nowMs(); });
        page->Form_Message->Modal = false;
        dlg.Paths.push_back(hexPath);
        page->Btn_LoadHEXClick();
        ASSERT_TRUE(page->pageOpen());
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(page->Btn_UpgradeStart->isEnabled());
    ASSERT_EQ(form->KeepPortOpen, 1) << "the page took the line from the loop";
    if (!c.Connected)
        form->ClosePortClick();
    ASSERT_EQ(form->connected(), c.Connected);

    const QString other = dir.filePath(QStringLiteral("other.hex"));
    ASSERT_TRUE(QFile::copy(hexPath, other));
    dlg.Messages.clear();
    dlg.Paths = {other};
    const QString pathBefore = page->Edit_HEXPath->text();
    const std::size_t heardBefore = chain.log().entries().size();
    const std::size_t linesBefore = page->Log.lines().size();
    switch (c.Button) {
    case PageButton::Hex:
        page->Btn_LoadHEXClick();
        break;
    case PageButton::Drop:
        form->OnDropFiles({other});
        break;
    case PageButton::Upgrade:
        page->Btn_UpgradeStartClick();
        break;
    }

    if (!c.Connected) {
        EXPECT_EQ(dlg.Messages, QStringList{"Please Connect to Inverters first"});
        EXPECT_EQ(dlg.Paths.size(), 1U) << "no file asked for";
        EXPECT_EQ(page->Edit_HEXPath->text(), pathBefore);
        EXPECT_TRUE(page->Btn_UpgradeStart->isEnabled());
        EXPECT_EQ(chain.log().entries().size(), heardBefore) << "nothing went out";
        EXPECT_EQ(page->Log.lines().size(), linesBefore);
        EXPECT_EQ(boot->flash(1).size(), 0U);
        return;
    }
    EXPECT_FALSE(dlg.Messages.contains(QStringLiteral("Please Connect to Inverters first")))
        << dlg.Messages.join("; ").toStdString();
    if (c.Button == PageButton::Upgrade) {
        EXPECT_EQ(boot->flash(1).size(), static_cast<std::size_t>(ImageBytes)) << logText();
        return;
    }
    EXPECT_EQ(page->Edit_HEXPath->text(), other);
    EXPECT_TRUE(page->Btn_UpgradeStart->isEnabled());
    EXPECT_GT(page->HexGrid.image().rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, UpgradePageButtons,
    ::testing::Values(ButtonOnConnection{"HexDisconnected", PageButton::Hex, false, false},
                      ButtonOnConnection{"DropDisconnected", PageButton::Drop, false, false},
                      ButtonOnConnection{"UpgradeDisconnected", PageButton::Upgrade, false, false},
                      ButtonOnConnection{"WifiHexDisconnected", PageButton::Hex, true, false},
                      ButtonOnConnection{"WifiUpgradeDisconnected", PageButton::Upgrade, true, false},
                      ButtonOnConnection{"HexConnected", PageButton::Hex, false, true},
                      ButtonOnConnection{"DropConnected", PageButton::Drop, false, true},
                      ButtonOnConnection{"UpgradeConnected", PageButton::Upgrade, false, true},
                      ButtonOnConnection{"WifiUpgradeConnected", PageButton::Upgrade, true, true}),
    [](const ::testing::TestParamInfo<ButtonOnConnection> &info) { return std::string(info.param.Name); });

} // namespace
} // namespace hvn
