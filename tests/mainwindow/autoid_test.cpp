// The "Auto ID" page against simulated devices on virtual time: entering the page, the scan by serial
// number, the ID assignment and the country list, the country step, that the page and the poll loop
// never use the port at the same time, that nothing else starts during a step, and a close of the window
// asked during a step.
#include "mainwindow/autoid/autoid_page.h"
#include "mainwindow/form_main.h"
#include "panels/picture_button.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/autoid_frames.h"
#include "sim/sequence_registers.h"
#include "sim/sim_chain.h"
#include "tests/support/sim_serial_link.h"
#include "tests/support/user_click.h"
#include "upgrade/upgrade_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace hvn {
namespace {

const char *const Serials[] = {"HV20A00000000001", "HV20A00000000002", "HV20A00000000003"};

// Each test gets a fresh temporary working directory and a simulated chain that handles the Auto
// ID frames. It also gets a serial link on that chain and a main window whose bus is opened on the
// link at baud code 3 and marked connected, so the Auto ID page finds an open port as it would
// after a user connects.
class AutoIdPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory is switched so the relative LogicCountry path that writeLogicIds
        // writes lands in the temporary directory, where the page looks for it; TearDown restores
        // the old directory.
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        // When a test calls TearDown and SetUp again, the form and link are released before a new
        // chain is made: the form's port uses the link's serial, and the link is built on the
        // chain.
        form.reset();
        link_.reset();
        chain_ = std::make_unique<sim::SimChain>();
        // The switches are kept so a test can put noise on the line around the Auto ID frames.
        switches = sim::addAutoIdFrames(chain());
        link_ = std::make_unique<test::SimSerialLink>(chain());
        // Messages left by an earlier case in the same test are dropped, so each case sees only
        // its own.
        dlg.Messages.clear();
        form = std::make_unique<TForm_Main>(dir.path());
        page = form->findChild<AutoIdPage *>();
        ASSERT_NE(page, nullptr);
        // Every frame the window sends goes to the link's simulated serial and is recorded in
        // Writes, which broadcasts() and assignments() count.
        form->Bus.Port.Backend = link().Serial;
        ASSERT_EQ(form->Bus.OpenSerial(QStringLiteral("line")), 0);
        form->Bus.SetBaudCode(3);
        // Both are set as a user connect would leave them; Image_AutoIDClick refuses to enter the
        // page while ConnectionOpen is false.
        form->ConnectionOpen = true; // connected
        form->ClosePortButton->setEnabled(true);
    }
    // Only the working directory is restored here; the objects are replaced by the next SetUp or
    // freed with the fixture.
    void TearDown() override { QDir::setCurrent(previousDir); }
    sim::SimChain &chain() { return *chain_; }
    test::SimSerialLink &link() const { return *link_; }

    // Devices that all left the factory with slave ID 1, in this order on the line.
    void addDevices(int n, int firstId = 1) {
        // Every device starts with the same firstId, so the page must tell them apart by serial; n
        // above three would read past Serials.
        for (int i = 0; i < n; ++i) {
            sim::SimDevice d(firstId, 3);
            d.Serial = Serials[i];
            sim::addSequenceRegisters(d);
            sim::offerCountries(d, {0, 1, 2});
            chain().addDevice(d);
        }
    }
    void writeLogicIds(const QByteArray &text) {
        // The file is closed when f leaves scope at the end of the call, so its text is on disk
        // before the page reads it.
        QDir().mkpath(QStringLiteral("LogicCountry"));
        QFile f(QStringLiteral("LogicCountry/LogicID.VIZ"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    int broadcasts() const {
        int n = 0;
        // A write counts as a scan broadcast by its four-byte start; one is sent per collection
        // cycle, so the count is the number of cycles.
        for (const auto &w : link().Serial->Writes)
            n += w.bytes.startsWith(QByteArray("\x55\xAA\xAC\x0F", 4)) ? 1 : 0;
        return n;
    }
    int assignments() const {
        int n = 0;
        // ID assignment frames are counted by their 21-byte length and two-byte start; every try
        // counts, retries included.
        for (const auto &w : link().Serial->Writes)
            n += w.bytes.size() == 21 && w.bytes.startsWith(QByteArray("\xAA\x55", 2)) ? 1 : 0;
        return n;
    }
    void scan(int expected) {
        // Fills the expected count and presses Scan the way a user would; the click returns only
        // after the whole scan has run on virtual time.
        page->Edit_AutoID_InvNum->setText(QString::number(expected));
        page->Btn_AutoID_ScanInvClick();
    }
    QString status() const { return page->Label_AutoID_Status->text(); }
    QColor statusColour() const { return AutoIdPage::textColour(page->Label_AutoID_Status); }
    std::vector<int> deviceIds() {
        std::vector<int> ids;
        // IDs are read back in line order, so the vector shows which device took which ID.
        for (int i = 0; i < chain().deviceCount(); ++i)
            ids.push_back(chain().withDevice(i, [](sim::SimDevice &d) { return d.Id; }));
        return ids;
    }
    QStringList comboItems() const {
        QStringList items;
        for (int i = 0; i < page->Combo_AutoID_SetCountry->count(); ++i)
            items << page->Combo_AutoID_SetCountry->itemText(i);
        return items;
    }
    // Scan, give the devices IDs 11, 12, ... and fill the country list.
    void scanAndSetIds(int n) {
        // After this, with all devices starting at ID 1, deviceIds() gives {11, 12, ...} when
        // every assignment is confirmed.
        scan(n);
        for (int i = 0; i < n; ++i)
            page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(11 + i));
        page->Btn_AutoID_SetIDClick();
    }

    QString previousDir;
    QTemporaryDir dir;
    VirtualClock clock;
    // Declared after clock so it is built after it and removed before it; the page's waits pass on
    // virtual time instead of real time.
    ScopedClock useClock{clock};
    ScriptedDialogs dlg;
    // Messages and prompts are recorded in dlg instead of being shown, which lets tests compare
    // them as lists.
    ScopedDialogs useDialogs{dlg};
    std::unique_ptr<sim::SimChain> chain_;
    std::shared_ptr<sim::AutoIdSwitches> switches;
    std::unique_ptr<test::SimSerialLink> link_;
    // Declared after chain_ and link_ so it is destroyed before the objects its port uses.
    std::unique_ptr<TForm_Main> form;
    // Owned by form and found in SetUp; it is valid only until form is reset.
    AutoIdPage *page = nullptr;
};

TEST_F(AutoIdPageTest, EnteringFromTheMainPageAsksNoAccessCode) {
    // Hiding the shown page must not pass through the access-coded pages on the way to the Auto ID page.
    form->Combo_SelectMode->addItem(QStringLiteral("Mode"));
    form->Combo_SelectMode->setCurrentIndex(0);
    QTabWidget *tabs = form->PageControl;
    for (QWidget *tab : {form->TabSheet1, form->TabSheet2, form->TabSheet3})
        tabs->setTabVisible(tabs->indexOf(tab), true);
    tabs->setCurrentWidget(form->TabSheet1);
    // Cleared so only what the click itself shows or asks for is checked.
    dlg.Messages.clear();
    dlg.Prompts.clear();
    page->Image_AutoIDClick();
    EXPECT_TRUE(dlg.Prompts.isEmpty()) << dlg.Prompts.join("; ").toStdString();
    EXPECT_TRUE(dlg.Messages.isEmpty()) << dlg.Messages.join("; ").toStdString();
    EXPECT_EQ(tabs->currentWidget(), form->Tab_AutoID);
}

TEST_F(AutoIdPageTest, EnteringTakesOverTheOpenPortAndShowsOnlyThePage) {
    // Without a connection, the click shows a single message and takes nothing over.
    form->ConnectionOpen = false;
    page->Image_AutoIDClick();
    EXPECT_EQ(dlg.Messages, QStringList{"Please Connect to Inverters first"});
    EXPECT_EQ(form->KeepPortOpen, 0);

    form->ConnectionOpen = true;
    form->Combo_SelectMode->addItem(QStringLiteral("Mode"));
    form->Combo_SelectMode->setCurrentIndex(0);
    // The timers run and StopFlag is 0 as while polling; entering must stop both timers, set
    // StopFlag and KeepPortOpen to 1, and clear the mode choice.
    form->Timer_Datalog->start(1000);
    form->Timer_Record->start(2000);
    form->StopFlag = 0;
    page->Image_AutoIDClick();
    EXPECT_EQ(form->KeepPortOpen, 1);
    EXPECT_EQ(form->StopFlag, 1);
    EXPECT_FALSE(form->Timer_Datalog->isActive());
    EXPECT_FALSE(form->Timer_Record->isActive());
    EXPECT_EQ(form->Combo_SelectMode->currentIndex(), -1);
    QTabWidget *tabs = form->PageControl;
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->isTabVisible(i), tabs->widget(i) == form->Tab_AutoID) << i;
    EXPECT_EQ(tabs->currentWidget(), form->Tab_AutoID);
    // At entry only Scan is enabled; Set ID and Set Country wait for the steps before them.
    EXPECT_TRUE(page->Btn_AutoID_ScanInv->isEnabled());
    EXPECT_FALSE(page->Btn_AutoID_SetID->isEnabled());
    EXPECT_FALSE(page->Btn_AutoID_SetCountry->isEnabled());
}

TEST_F(AutoIdPageTest, ScanRepeatsUntilTheExpectedNumberAnswered) {
    const struct {
        const char *Name;
        int Devices;
        int Expected;
        int Broadcasts;
        int RowsShown;
        QString Status;
        QColor Colour;
        bool SetIdEnabled;
    } cases[] = {
        {"all answer at once", 3, 3, 1, 3, "Next Step - Set Inverter ID", Qt::blue, true},
        {"one missing", 2, 3, 6, 2, "Warning - Inverter Number", Qt::red, false},
        {"none expected", 2, 0, 1, 2, "Next Step - Set Inverter ID", Qt::blue, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh fixture for each case, inside one test.
        TearDown();
        SetUp();
        addDevices(c.Devices);
        const qint64 start = clock.nowMs();
        scan(c.Expected);
        EXPECT_EQ(broadcasts(), c.Broadcasts);
        // Each broadcast is followed by a collection wait of at least 3000 ms of virtual time.
        EXPECT_GE(clock.nowMs() - start, 3000 * c.Broadcasts);
        for (int i = 0; i < AutoIdPage::Rows; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const bool shown = i < c.RowsShown;
            EXPECT_EQ(!page->InputSN[k]->isHidden(), shown) << i;
            EXPECT_EQ(!page->InputID[k]->isHidden(), shown) << i;
            EXPECT_EQ(!page->Check[k]->isHidden(), shown) << i;
            EXPECT_EQ(page->InputSN[k]->text(), shown ? QString::fromLatin1(Serials[i]) : QString()) << i;
            // The ID column proposes 1, 2, 3 by row, even though every device answers with ID 1.
            EXPECT_EQ(page->InputID[k]->text(), shown ? QString::number(i + 1) : QString()) << i;
            // Tags are fixed per row whether or not the row is shown: for example, row 2 has SN
            // tag 3 and ID tag 103.
            EXPECT_EQ(page->InputSN[k]->property("Tag").toInt(), i + 1);
            EXPECT_EQ(page->InputID[k]->property("Tag").toInt(), 101 + i);
        }
        EXPECT_EQ(status(), c.Status);
        EXPECT_EQ(statusColour(), c.Colour);
        EXPECT_EQ(page->Btn_AutoID_SetID->isEnabled(), c.SetIdEnabled);
        EXPECT_FALSE(page->Btn_AutoID_SetCountry->isEnabled());
        EXPECT_TRUE(page->Btn_AutoID_ScanInv->isEnabled());
    }
}

// With few rows shown the headers still stand right above the first row of their column.
TEST_F(AutoIdPageTest, HeadersStandDirectlyAboveTheirRows) {
    addDevices(3);
    form->resize(800, 600);
    // The window is shown and events are processed so the layout gives real geometry to compare.
    form->show();
    page->Image_AutoIDClick();
    scan(3);
    QApplication::processEvents();
    QList<QLabel *> headers;
    // Only the two column headers start with "SN "; the left one is compared with row 1 of the
    // first column.
    for (QLabel *l : page->Group_AutoID_FillID->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("SN ")))
            headers << l;
    ASSERT_EQ(headers.size(), 2);
    const QRect sn = page->InputSN[0]->geometry();
    const QRect left = headers[0]->x() < headers[1]->x() ? headers[0]->geometry() : headers[1]->geometry();
    // A label centres its text in its height: one taller than its text shows it away from the rows.
    EXPECT_LE(left.height(), headers[0]->sizeHint().height() + 4);
    EXPECT_GE(sn.top(), left.bottom());
    // The first row must start at most 12 px below the header and at most 4 px to either side of
    // it.
    EXPECT_LE(sn.top() - left.bottom(), 12)
        << "header bottom " << left.bottom() << ", row 1 top " << sn.top();
    EXPECT_LE(std::abs(left.left() - sn.left()), 4);
    // Both headers stand on one line.
    EXPECT_EQ(headers[0]->y(), headers[1]->y());
}

TEST_F(AutoIdPageTest, LateAnswersAndNoiseOnTheLineAreStillFound) {
    addDevices(2);
    // This device has ID 7 and no sequence registers, unlike those from addDevices, and its reply
    // is delayed by the fault below.
    sim::SimDevice late(7, 3);
    late.Serial = Serials[2];
    chain().addDevice(late);
    // Noise bytes on the line must not stop the page from finding the frames around them.
    switches->setNoise({0x55, 0xAA, 0x00, 0x13, 0xFF});
    // The last device answers only after the first collection is over.
    chain().addFault({sim::FaultKind::LateReply, 7, 1, 3500});
    scan(3);
    // The late answer is missed by the first collection and found by the second, so exactly two
    // broadcasts go out.
    EXPECT_EQ(broadcasts(), 2);
    EXPECT_EQ(page->InputSN[2]->text(), QString::fromLatin1(Serials[2]));
    EXPECT_EQ(status(), "Next Step - Set Inverter ID");
}

TEST_F(AutoIdPageTest, ScanThatCannotWriteShowsComError) {
    addDevices(1);
    // The broadcast cannot be written: the scan stops at once with "COM Error", the status stays
    // at "Scanning", and only Scan is usable again.
    link().Serial->FailWrite = true;
    scan(1);
    EXPECT_EQ(dlg.Messages, QStringList{"COM Error"});
    EXPECT_EQ(status(), "Scanning");
    EXPECT_TRUE(page->Btn_AutoID_ScanInv->isEnabled());
    EXPECT_FALSE(page->Btn_AutoID_SetID->isEnabled());
}

TEST_F(AutoIdPageTest, SetIdGivesEveryDeviceItsIdAndOffersItsCountriesSorted) {
    addDevices(3);
    writeLogicIds("Germany\nAustria\nFrance\nzLand\n");
    for (int i = 0; i < 3; ++i)
        chain().withDevice(i, [](sim::SimDevice &d) { sim::offerCountries(d, {0, 1, 2, 3}); });
    scan(3);
    // The first device takes its ID only at the third try.
    chain().addFault({sim::FaultKind::NoReply, 0, 2});
    for (int i = 0; i < 3; ++i)
        page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(11 + i));
    page->Btn_AutoID_SetIDClick();
    EXPECT_EQ(deviceIds(), (std::vector<int>{11, 12, 13}));
    // 5 frames: three to the first device (two unanswered, the third confirmed) and one to each of
    // the other two.
    EXPECT_EQ(assignments(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->Check[static_cast<std::size_t>(i)]->text(), "OK");
        EXPECT_EQ(AutoIdPage::textColour(page->Check[static_cast<std::size_t>(i)]), QColor(Qt::blue));
    }
    EXPECT_EQ(status(), "Completed - Set ID");
    EXPECT_EQ(comboItems(), (QStringList{"Austria", "France", "Germany"}));
    // No country is preselected, so Set Country needs a choice first.
    EXPECT_EQ(page->Combo_AutoID_SetCountry->currentIndex(), -1);
    EXPECT_EQ(page->AutoIdCountryCodes[0], 1);
    EXPECT_EQ(page->AutoIdCountryCodes[1], 2);
    EXPECT_EQ(page->AutoIdCountryCodes[2], 0);
    EXPECT_TRUE(page->Btn_AutoID_SetCountry->isEnabled());
    EXPECT_FALSE(page->Btn_AutoID_SetID->isEnabled());
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

TEST_F(AutoIdPageTest, SetIdLeavesTheTreeAloneAndTheTreeScanShowsTheNewIds) {
    addDevices(2);
    writeLogicIds("Germany\n");
    auto treeTexts = [this] {
        QStringList texts;
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            texts << form->IdTreeRoot->child(k)->text(0);
        return texts;
    };
    // The tree as the last scan before the page left it: both devices still answer to ID 1.
    form->IdTreeRoot = new QTreeWidgetItem(form->TreeView, QStringList(QStringLiteral("Inverters")));
    IdTable found{};
    found[1] = 1;
    form->Bus.BaudCodeById[1] = 3;
    BuildDeviceList(form->DeviceList, found, form->Bus.BaudCodeById);
    form->BuildIdTree();
    page->Image_AutoIDClick();
    scanAndSetIds(2);
    ASSERT_EQ(deviceIds(), (std::vector<int>{11, 12}));
    EXPECT_EQ(status(), "Completed - Set ID");
    // Set ID leaves the tree as it was, still showing ID 1 with three digits.
    EXPECT_EQ(treeTexts(), QStringList{"ID:001"});

    form->Edit_StartID->setText(QStringLiteral("10"));
    form->Edit_EndID->setText(QStringLiteral("13"));
    // An ID scan over 10 to 13 replaces the tree with the two new IDs.
    form->Btn_ScanIDClick();
    EXPECT_EQ(treeTexts(), (QStringList{"ID:011", "ID:012"}));
}

TEST_F(AutoIdPageTest, BadOrRepeatedIdsAreRefusedBeforeAnyFrameIsSent) {
    const struct {
        const char *Name;
        QStringList Ids;
    } cases[] = {
        {"above 249", {"1", "250", "3"}},
        {"zero", {"0", "2", "3"}},
        {"empty", {"1", "", "3"}},
        {"two devices given one ID", {"5", "6", "5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        addDevices(3);
        scan(3);
        for (int i = 0; i < 3; ++i)
            page->InputID[static_cast<std::size_t>(i)]->setText(c.Ids[i]);
        // Frames from the scan are dropped so only what Set ID sends is checked.
        link().Serial->Writes.clear();
        page->Btn_AutoID_SetIDClick();
        EXPECT_EQ(status(), "Error - Inv ID");
        EXPECT_EQ(statusColour(), QColor(Qt::red));
        EXPECT_TRUE(link().Serial->Writes.empty());
        EXPECT_EQ(deviceIds(), (std::vector<int>{1, 1, 1}));
        // After the refusal Set ID is disabled, not left enabled for another try.
        EXPECT_FALSE(page->Btn_AutoID_SetID->isEnabled());
    }
}

TEST_F(AutoIdPageTest, SetIdReportsDevicesThatNeverConfirmAndAMissingCountryMask) {
    addDevices(2);
    writeLogicIds("Germany\nAustria\n");
    scan(2);
    chain().addFault(
        {sim::FaultKind::NoReply, 12, -1}); // the second device takes its ID, its answers are lost
    for (int i = 0; i < 2; ++i)
        page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(11 + i));
    page->Btn_AutoID_SetIDClick();
    EXPECT_EQ(page->Check[0]->text(), "OK");
    EXPECT_EQ(page->Check[1]->text(), "Error");
    EXPECT_EQ(AutoIdPage::textColour(page->Check[1]), QColor(Qt::red));
    // One frame for the first device and five for the second, whose answers never arrive: the page
    // gives up on a device after five tries.
    EXPECT_EQ(assignments(), 1 + 5);

    TearDown();
    SetUp();
    addDevices(2);
    // With every read refused the country mask cannot be loaded; the IDs are still assigned, but
    // Set Country stays disabled.
    chain().addFault({sim::FaultKind::ExceptionReply, 0, -1, 2}); // every Modbus read refused
    scanAndSetIds(2);
    EXPECT_EQ(dlg.Messages, QStringList{"Error - Load Logic Country Mask"});
    EXPECT_FALSE(page->Btn_AutoID_SetCountry->isEnabled());
}

TEST_F(AutoIdPageTest, SetIdThatNoDeviceConfirmedIsAnErrorNotCompleted) {
    addDevices(2);
    writeLogicIds("Germany\nAustria\n");
    scan(2);
    // Neither device confirms, so the step ends in error with no message box and Set ID enabled
    // for a new try.
    chain().addFault({sim::FaultKind::NoReply, 11, -1});
    chain().addFault({sim::FaultKind::NoReply, 12, -1});
    for (int i = 0; i < 2; ++i)
        page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(11 + i));
    page->Btn_AutoID_SetIDClick();
    EXPECT_EQ(page->Check[0]->text(), "Error");
    EXPECT_EQ(page->Check[1]->text(), "Error");
    EXPECT_EQ(status(), "Error - Set ID");
    EXPECT_EQ(statusColour(), QColor(Qt::red));
    EXPECT_FALSE(page->Btn_AutoID_SetCountry->isEnabled());
    EXPECT_TRUE(page->Btn_AutoID_SetID->isEnabled()) << "the IDs can be sent again";
    EXPECT_TRUE(dlg.Messages.isEmpty());
}

TEST_F(AutoIdPageTest, SetCountryWritesTheChosenCodeAndReadsItBack) {
    addDevices(3);
    writeLogicIds("Germany\nAustria\nFrance\n");
    // The first device needs no country: the country source is the second one.
    chain().withDevice(0, [](sim::SimDevice &d) { d.Holding[25338] = 0x4000; });
    scanAndSetIds(3);
    ASSERT_EQ(comboItems(), (QStringList{"Austria", "France", "Germany"}));

    // Nothing chosen: nothing is written and nothing changes.
    link().Serial->Writes.clear();
    page->Btn_AutoID_SetCountryClick();
    EXPECT_TRUE(link().Serial->Writes.empty());
    EXPECT_TRUE(page->Btn_AutoID_SetCountry->isEnabled());
    EXPECT_EQ(status(), "Completed - Set ID");

    page->Combo_AutoID_SetCountry->setCurrentIndex(1); // France, code 2
    page->Btn_AutoID_SetCountryClick();
    // Register 48161 holds each device's country code: 0 is left on the device that needs none,
    // and 2 on the other two.
    EXPECT_EQ(chain().holding(11, 48161), 0) << "needs no country";
    EXPECT_EQ(chain().holding(12, 48161), 2);
    EXPECT_EQ(chain().holding(13, 48161), 2);
    for (int i = 0; i < AutoIdPage::Rows; ++i)
        EXPECT_EQ(page->Check[static_cast<std::size_t>(i)]->text(), "France") << i;
    EXPECT_EQ(status(), "Completed - Set Country");
    EXPECT_EQ(statusColour(), QColor(Qt::blue));
    // After the step the bus is addressed to ID 1 again.
    EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
    EXPECT_TRUE(page->Btn_AutoID_SetCountry->isEnabled());
    EXPECT_TRUE(dlg.Messages.isEmpty());

    // A device that keeps another code fails its row; the clock write it refuses is reported.
    chain().withDevice(2, [](sim::SimDevice &d) {
        // The hook stores one more than the written value, so the read-back differs and that row
        // fails.
        d.WriteHooks[48161] = [](sim::SimDevice &dev, std::uint16_t v) {
            dev.Holding[48161] = static_cast<std::uint16_t>(v + 1);
            return std::uint8_t{0};
        };
        // Without a clock the device refuses the time write, which ends in one "Sync Clock Fail"
        // message.
        d.HasClock = false;
    });
    page->Combo_AutoID_SetCountry->setCurrentIndex(0); // Austria, code 1
    page->Btn_AutoID_SetCountryClick();
    EXPECT_EQ(chain().holding(12, 48161), 1);
    EXPECT_EQ(page->Check[1]->text(), "Austria");
    EXPECT_EQ(page->Check[2]->text(), "Error");
    EXPECT_EQ(status(), "Fail - Set Country");
    EXPECT_EQ(statusColour(), QColor(Qt::red));
    EXPECT_EQ(dlg.Messages, QStringList{"Sync Clock Fail"});
}

TEST_F(AutoIdPageTest, WithoutACountryFileNothingIsWritten) {
    addDevices(1);
    scanAndSetIds(1);
    // With no file, the list holds only "NONE"; choosing it shows a message and writes nothing.
    EXPECT_EQ(comboItems(), QStringList{"NONE"});
    page->Combo_AutoID_SetCountry->setCurrentIndex(0);
    link().Serial->Writes.clear();
    page->Btn_AutoID_SetCountryClick();
    EXPECT_EQ(dlg.Messages, QStringList{"Error - No Country table!"});
    EXPECT_TRUE(link().Serial->Writes.empty());
    EXPECT_EQ(chain().holding(11, 48161), 0);
    EXPECT_TRUE(page->Btn_AutoID_SetCountry->isEnabled());
}

TEST_F(AutoIdPageTest, CountryFileIsReadAsFixedLineBuffers) {
    QByteArray text;
    for (int i = 0; i < 600; ++i)
        text += "C" + QByteArray::number(i) + "\r\n";
    text.replace("C5\r\n", QByteArray(120, 'L') + "\r\n"); // one long line: two entries
    writeLogicIds(text);
    // With every code available, entries follow the file's line order.
    page->CountryAvailability.fill(1);
    EXPECT_EQ(page->LoadLogicIdList(QStringLiteral("LogicCountry")), 0);
    // The "\r\n" ending is kept as "\n" in each name.
    EXPECT_EQ(page->LogicCountryNames[0], "C0\n");
    // The 120-character line fills entry 5 with its first 99 characters and no line end. Entry 6
    // gets the remaining 21 plus "\n", so each later line moves one entry down: C6 lands at 7 and
    // C318 at 319.
    EXPECT_EQ(page->LogicCountryNames[5], QString(99, QLatin1Char('L')));
    EXPECT_EQ(page->LogicCountryNames[6], QString(21, QLatin1Char('L')) + "\n");
    EXPECT_EQ(page->LogicCountryNames[7], "C6\n");
    EXPECT_EQ(page->LogicCountryNames[319], "C318\n");
    EXPECT_TRUE(page->LogicCountryNames[320].isEmpty()) << "codes from 320 on are never offered";
    // 320 entries are kept, indices 0 to 319; with all codes available each index maps to itself.
    EXPECT_EQ(page->LogicLineIndex[319], 319);

    page->CountryAvailability.fill(0);
    // Only codes 2 and 4 are available: name 0 stays empty and LogicLineIndex lists 2, then 4, in
    // order.
    page->CountryAvailability[2] = 1;
    page->CountryAvailability[4] = 1;
    EXPECT_EQ(page->LoadLogicIdList(QStringLiteral("LogicCountry")), 0);
    EXPECT_TRUE(page->LogicCountryNames[0].isEmpty());
    EXPECT_EQ(page->LogicLineIndex[0], 2);
    EXPECT_EQ(page->LogicLineIndex[1], 4);

    // A folder with no file still returns 0, and the list falls back to a single "NONE".
    EXPECT_EQ(page->LoadLogicIdList(QStringLiteral("Elsewhere")), 0);
    EXPECT_EQ(page->LogicCountryNames[0], "NONE");
}

TEST_F(AutoIdPageTest, ScanNeverRunsInsideThePollLoop) {
    addDevices(1);
    // The poll item returns 1 when stop is 1 and 0 after running the page step.
    form->RegisterPollItem(PollSlot::Version, [this](Modbus &, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        // The user enters the page and presses "Scan" while the loop is still inside its pass.
        page->Image_AutoIDClick();
        scan(1);
        return 0;
    });
    // The loop returns 0 and no broadcast goes out during its pass; the port stays open for the
    // page.
    EXPECT_EQ(form->PollLoop(), 0) << "ended leaving the port open";
    EXPECT_EQ(broadcasts(), 0);
    EXPECT_TRUE(form->Bus.Port.IsOpen());
    EXPECT_FALSE(form->pollLoopRunning());

    // Once the loop is over, the same scan runs and sends its broadcast.
    scan(1);
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(status(), "Next Step - Set Inverter ID");
}

TEST_F(AutoIdPageTest, NothingElseReachesThePortWhileAStepWaits) {
    addDevices(2);
    form->Combo_SelectMode->addItem(QStringLiteral("Mode"));
    // These widgets can all reach the port; their state is saved to check that the step gives it
    // back.
    const std::vector<QWidget *> reachPort{form->Combo_SelectMode, form->Btn_ScanID, form->ClosePortButton,
                                           form->TreeView, form->Image_Firmware};
    std::vector<bool> before;
    for (QWidget *w : reachPort)
        before.push_back(w->isEnabled());
    bool checked = false;
    // At 1500 ms the scan is inside its first 3000 ms collection wait.
    clock.at(clock.nowMs() + 1500, [&] {
        checked = true;
        EXPECT_TRUE(page->busy());
        for (QWidget *w : reachPort)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        page->Edit_AutoID_InvNumKeyDown(); // Enter inside the collection wait starts no second scan
        // Pressing Enter in the count field or clicking Set ID during the wait must not start a
        // second step: still one broadcast and no assignment.
        page->Btn_AutoID_SetIDClick();
    });
    scan(2);
    EXPECT_TRUE(checked);
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(assignments(), 0);
    EXPECT_FALSE(page->busy());
    for (std::size_t i = 0; i < reachPort.size(); ++i)
        EXPECT_EQ(reachPort[i]->isEnabled(), before[i]) << i;
}

// A language picture clicked inside a step neither restarts the program then nor later, when the window
// is closed.
TEST_F(AutoIdPageTest, ALanguagePictureClickedInsideAStepChangesNothingThenOrLater) {
    struct Step {
        const char *Name;
        std::function<void()> Run;
    };
    addDevices(2);
    writeLogicIds("Germany\n");
    form->show();
    const std::vector<PictureButton *> pictures{form->Image_Country_USA, form->Image_Country_Genman,
                                                form->Image_Country_French};
    // The Set ID step uses the rows the Scan step filled, so the steps share one fixture and run
    // in order.
    const Step steps[] = {{"Scan", [this] { scan(2); }},
                          {"Set ID", [this] {
                               for (int i = 0; i < 2; ++i)
                                   page->InputID[static_cast<std::size_t>(i)]->setText(
                                       QString::number(11 + i));
                               page->Btn_AutoID_SetIDClick();
                           }}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        bool clicked = false;
        // The hook runs on every pump of the virtual clock; clicked limits it to one click per
        // step, made while the step is busy.
        clock.setPumpHook([&] {
            if (clicked || !page->busy())
                return;
            clicked = true;
            for (PictureButton *p : pictures)
                EXPECT_FALSE(p->isEnabled()) << p->objectName().toStdString();
            test::UserClick(form->Image_Country_Genman);
        });
        s.Run();
        // The hook is removed before the checks so event processing below cannot click again.
        clock.setPumpHook({});
        EXPECT_TRUE(clicked);
        // Lets any deferred handling of the click run before checking that it changed nothing.
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->RestartRequested);
        EXPECT_EQ(form->LanguageIndex, 0);
        for (PictureButton *p : pictures)
            EXPECT_TRUE(p->isEnabled()) << p->objectName().toStdString();
    }
    EXPECT_EQ(status(), "Completed - Set ID");
    EXPECT_EQ(deviceIds(), (std::vector<int>{11, 12}));
    // close() returns true here; a close asked after the steps does not restart the program.
    EXPECT_TRUE(form->close()) << "a close asked later is a plain close";
    EXPECT_FALSE(form->RestartRequested);
}

// The strip's tools clicked inside a step start nothing: no code or period asked for, no box, no command
// queued; the range edits, whose check shows a box, and the help button are held too. After the step every
// one of them is as before.
TEST_F(AutoIdPageTest, AToolPictureClickedInsideAStepStartsNothing) {
    addDevices(2);
    form->show();
    // Shown by hand so every tool picture is on screen and clickable.
    form->Image_SunKavel->show(); // the protocol pictures take turns; a device's protocol would show either
    const std::vector<PictureButton *> tools{
        form->Image_SyncClock,  form->Image_DataLog,  form->Image_OpenGridSet, form->Image_SaveGridSet,
        form->Image_QuarterLog, form->Image_KavelSun, form->Image_SunKavel};
    // The range edits, the help button and the open-port button are held with the tools; their
    // states are saved before the scan.
    std::vector<QWidget *> held{form->Edit_StartID, form->Edit_EndID, form->Btn_Help, form->OpenPort};
    held.insert(held.end(), tools.begin(), tools.end());
    std::vector<bool> before;
    for (QWidget *w : held)
        before.push_back(w->isEnabled());
    // The recorded messages and prompts are saved as joined text to show that the clicks added
    // none.
    const std::string messages = dlg.Messages.join('\n').toStdString();
    const std::string prompts = dlg.Prompts.join('\n').toStdString();
    bool clicked = false;
    clock.setPumpHook([&] {
        if (clicked || !page->busy())
            return;
        clicked = true;
        for (QWidget *w : held)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Every tool is clicked once during the first busy pump.
        for (PictureButton *p : tools)
            test::UserClick(p);
    });
    scan(2);
    clock.setPumpHook({});
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dlg.Messages.join('\n').toStdString(), messages) << "no box opened";
    EXPECT_EQ(dlg.Prompts.join('\n').toStdString(), prompts) << "nothing asked for";
    // A command code of 0 means nothing was left queued to run after the step.
    EXPECT_EQ(form->Bus.PendingCommand.Command, 0) << "no command queued for later";
    EXPECT_EQ(status(), "Next Step - Set Inverter ID");
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i]->isEnabled(), before[i]) << held[i]->objectName().toStdString();
}

// Messages as a modal box shows them: the window's events run while the box waits for its answer.
class MessagesOverTheWindow : public ScriptedDialogs {
public:
    explicit MessagesOverTheWindow(const QWidget &window) : Window(window) {}
    void message(const QString &text, const QString &title) override {
        // Events run first, as in a modal box's loop, so a close already asked could hide the
        // window before the message is recorded.
        QApplication::processEvents();
        ShownOverAClosedWindow += Window.isVisible() ? 0 : 1;
        ScriptedDialogs::message(text, title);
    }
    // Counts the messages recorded while the window was hidden; it stays 0 when the close waits
    // for the answer.
    int ShownOverAClosedWindow = 0;

private:
    // A reference to the form; each loop pass destroys this object before the next SetUp replaces
    // the form.
    const QWidget &Window;
};

// A close asked while a step holds the line closes the window once the step has ended and the message it
// ends with was answered; the step's frames go out as without the close, except that the scan ends with the
// cycle the close came in, and no later load closes the window again.
TEST_F(AutoIdPageTest, AWindowCloseDuringAStepClosesTheWindowOnceTheStepHasEnded) {
    struct Step {
        const char *Name;
        std::function<void()> Prepare;
        std::function<void()> Run;
        std::function<void()> Check;
        QStringList Messages;
        // CloseWhen delays the close until it returns true; closedAt records the virtual time of
        // the close for the second step's check.
        std::function<bool()> CloseWhen = {}; // empty: at the step's first events
    };
    qint64 closedAt = -1;
    const auto setIds = [this] {
        for (int i = 0; i < 2; ++i)
            page->InputID[static_cast<std::size_t>(i)]->setText(QString::number(11 + i));
        page->Btn_AutoID_SetIDClick();
    };
    const Step steps[] = {
        {"Scan",
         [this] { addDevices(2); },
         [this] { scan(2); },
         [this] {
             EXPECT_EQ(broadcasts(), 1);
             EXPECT_EQ(page->InputSN[1]->text(), QString::fromLatin1(Serials[1]));
             EXPECT_EQ(status(), "Next Step - Set Inverter ID");
         },
         {}},
        {"Scan that finds too few, closed in its second cycle",
         [this] { addDevices(2); },
         [this] { scan(3); },
         [&] {
             // The close is asked once the second broadcast is out: the scan ends that cycle
             // within 3000 ms and sends no third broadcast.
             EXPECT_EQ(broadcasts(), 2) << "no broadcast after the cycle the close came in";
             EXPECT_LE(clock.nowMs() - closedAt, 3000) << "the scan ends with that cycle";
             EXPECT_EQ(status(), "Warning - Inverter Number");
         },
         {},
         [this] { return broadcasts() == 2; }},
        {"Scan that cannot write",
         [this] {
             addDevices(1);
             // The scan ends at once with "COM Error"; the window waits until that message is
             // answered.
             link().Serial->FailWrite = true;
         },
         [this] { scan(1); },
         [this] { EXPECT_EQ(status(), "Scanning"); },
         {"COM Error"}},
        {"Set ID",
         [this] {
             addDevices(2);
             writeLogicIds("Germany\n");
             scan(2);
         },
         setIds,
         [this] {
             EXPECT_EQ(deviceIds(), (std::vector<int>{11, 12}));
             // One confirmed frame per device; the frames from Prepare's scan were cleared before
             // Run.
             EXPECT_EQ(assignments(), 2);
             EXPECT_EQ(status(), "Completed - Set ID");
             EXPECT_EQ(comboItems(), QStringList{"Germany"});
         },
         {}},
        {"Set ID without a country mask",
         [this] {
             addDevices(2);
             chain().addFault({sim::FaultKind::ExceptionReply, 0, -1, 2});
             scan(2);
         },
         setIds,
         [this] {
             EXPECT_EQ(deviceIds(), (std::vector<int>{11, 12}));
         },
         {"Error - Load Logic Country Mask"}},
        {"Set Country",
         [this] {
             addDevices(2);
             writeLogicIds("Germany\nAustria\n");
             scanAndSetIds(2);
             // Austria is sorted to index 0, and its line in the file gives code 1.
             page->Combo_AutoID_SetCountry->setCurrentIndex(0); // Austria, code 1
         },
         [this] { page->Btn_AutoID_SetCountryClick(); },
         [this] {
             EXPECT_EQ(status(), "Completed - Set Country");
             EXPECT_EQ(chain().holding(11, 48161), 1);
             EXPECT_EQ(chain().holding(12, 48161), 1);
         },
         {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        TearDown();
        SetUp();
        MessagesOverTheWindow shown(*form);
        ScopedDialogs useShown(shown);
        form->show();
        page->Image_AutoIDClick();
        s.Prepare();
        // Frames and messages from Prepare are dropped so only Run's are checked.
        link().Serial->Writes.clear();
        shown.Messages.clear();
        shown.ShownOverAClosedWindow = 0;
        bool asked = false;
        bool closedAtOnce = true;
        clock.setPumpHook([&] {
            // The close is asked at the first pump where the step is busy and CloseWhen, if set,
            // agrees.
            if (asked || !page->busy() || (s.CloseWhen && !s.CloseWhen()))
                return;
            asked = true;
            closedAt = clock.nowMs();
            // UserCloses reports whether the window closed at once; here it must not.
            closedAtOnce = test::UserCloses(form.get());
        });
        s.Run();
        clock.setPumpHook({});
        ASSERT_TRUE(asked);
        EXPECT_FALSE(closedAtOnce) << "the window stays while the step holds the line";
        s.Check();
        EXPECT_EQ(shown.Messages, s.Messages);
        EXPECT_EQ(shown.ShownOverAClosedWindow, 0) << "the window stays until the message is answered";
        // Processing events lets the deferred close take effect once the step is over.
        QApplication::processEvents();
        EXPECT_FALSE(form->isVisible()) << "the step has ended: the window closes";

        // Opened again, the window is closed by nothing that comes later: a HEX load on the Upgrade page.
        link().Serial->FailWrite = false;
        // FailWrite is reset and the connection is marked open again, so the Upgrade page can be
        // entered for the reopened window.
        form->ConnectionOpen = true; // connected again: a scan that lost the line ended the connection
        form->show();
        auto *upgrade = form->findChild<UpgradePage *>();
        ASSERT_NE(upgrade, nullptr);
        upgrade->Image_FirmwareClick();
        const QString bare = dir.filePath(QStringLiteral("bare.hex"));
        QFile hex(bare);
        ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
        // The file holds only the standard Intel HEX end-of-file record.
        hex.write(":00000001FF\n");
        hex.close();
        // The path is scripted as the file dialog's answer; the empty list after the load shows it
        // was used.
        shown.Paths.push_back(bare);
        upgrade->Btn_LoadHEXClick();
        ASSERT_TRUE(shown.Paths.empty());
        QApplication::processEvents();
        // The window stays open after the load, so no close from the step was left pending.
        EXPECT_TRUE(form->isVisible()) << "no close is left waiting";
    }
}

} // namespace
} // namespace hvn
