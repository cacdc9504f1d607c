// The storage panels inside the real window, polled by the window's loop against the inverter of
// resources/sim/family3.ini and a power meter: the time-window pair written by the runner, typed values
// refused, and the meter read at its own slave ID.
#include "link/device_words.h"
#include "pages/family3/time_picker.h"
#include "sim/chain_file.h"
#include "tests/pages/family3_fixture.h"
#include "tests/support/window_on_line.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {
namespace {

// Builds a window that polls a chain: the bundled family3 devices plus a meter at slave 253, with
// input words 258-259 and holding words 3072-3078. Only four groups are shown. The helpers act
// like a user, and they decode the serial log into requests.
class Family3Window : public test::WindowOnLine {
public:
    void SetUp() override {
        std::vector<sim::SimDevice> devices;
        std::string error;
        // The appended section adds the meter. The meter test below treats function 3 at 3072 and
        // function 4 at 258 as the meter's reads.
        ASSERT_TRUE(sim::parseChain(std::string(Family3Chain) +
                                        "[DeviceMeter253]\nId=253\nBaudCode=3\nIR.258-259=7,7\n"
                                        "HR.3072-3078=0x3235,0x3300,0,0,0,0,0\n",
                                    HVN_SOURCE_DIR "/resources/sim", devices, error))
            << error;
        for (sim::SimDevice &d : devices)
            chain.addDevice(d);
        // Only these groups are created, so a pass polls only their items.
        createPolledWindow({"Group_BT_CTRL", "Group_Subsidy", "Group_PowerMeterInfo", "Group_BT_Info"});
    }

    // Sets the text and then presses Return, which is the commit that makes the edit write or
    // refuse.
    void type(const char *edit, const QString &text) {
        auto *e = child<QLineEdit>(edit);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // minuteItem is a spinner item index, not a minute. Hour 6 with item 1 gives the word 630, and
    // hour 18 with item 0 gives 1800, as the first window test shows.
    void setTime(const char *list, int hour, int minuteItem) {
        child<SpinnerList>((QByteArray(list) + "Hour").constData())->showItem(hour);
        child<SpinnerList>((QByteArray(list) + "Min").constData())->showItem(minuteItem);
    }
    // (slave, function, register, value or count) of every request sent.
    struct Request {
        int Slave, Function, Register, Value;
        bool operator==(const Request &o) const {
            return Slave == o.Slave && Function == o.Function && Register == o.Register && Value == o.Value;
        }
    };
    // Decodes every 8-byte frame in the serial log: byte 0 is the slave, byte 1 the function,
    // bytes 2-3 the big-endian address, and bytes 4-5 the value or count. Bytes 6-7 are the CRC
    // and are ignored. One is added to the address, so wire address 25636 is reported as 25637.
    // Frames of other lengths, and frames whose first byte is 0x02, are skipped.
    std::vector<Request> requests() const {
        std::vector<Request> out;
        for (const auto &w : link.Serial->Writes) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(w.bytes.constData());
            if (w.bytes.size() == 8 && b[0] != 0x02)
                out.push_back({b[0], b[1], ((b[2] << 8) | b[3]) + 1, (b[4] << 8) | b[5]});
        }
        return out;
    }
    // Keeps only function 6 (write single register) requests, in the order they were sent.
    std::vector<Request> writes() const {
        std::vector<Request> out;
        for (const Request &r : requests())
            if (r.Function == 6)
                out.push_back(r);
        return out;
    }
};

// Lets gtest print a Request in failure messages and in the streamed context of EXPECTs.
std::ostream &operator<<(std::ostream &o, const Family3Window::Request &r) {
    return o << "(id " << r.Slave << ", fn " << r.Function << ", " << r.Register << ", " << r.Value << ")";
}

TEST_F(Family3Window, WindowSetWritesBothWordsAndTheNextPassShowsThem) {
    setTime("List_BTC_T2Start", 6, 1);
    setTime("List_BTC_T2Stop", 18, 0);
    // The click happens only after pass 1, so pass 2 reads back the words just written, and the
    // labels show them.
    betweenPasses = [this](int pass) {
        if (pass == 1)
            child<QAbstractButton>("Btn_BTChargeT2Set")->click();
    };
    runPasses(2);
    // Start goes before stop, each as its own single-register write to slave 1.
    EXPECT_EQ(writes(), (std::vector<Request>{{1, 6, 25637, 630}, {1, 6, 25638, 1800}}));
    EXPECT_EQ(text("Label_BT_Charge_T2Start"), QStringLiteral("06:30"));
    EXPECT_EQ(text("Label_BT_Charge_T2Stop"), QStringLiteral("18:00"));
}

TEST_F(Family3Window, WindowClearWritesTheEmptyMarkerTwice) {
    betweenPasses = [this](int) { child<QAbstractButton>("Btn_BTDCHGT3Clear")->click(); };
    runPasses(1);
    // The clear writes EmptyTimeSlot to both the start word and the stop word of the window.
    EXPECT_EQ(writes(), (std::vector<Request>{{1, 6, 25645, EmptyTimeSlot}, {1, 6, 25646, EmptyTimeSlot}}));
}

TEST_F(Family3Window, ARefusedStartSendsNoStopAndSaysSo) {
    // The fault refuses writes to 25637. The test expects only that write and no stop write, one
    // error message, and two completed passes.
    chain.addFault({sim::FaultKind::RefusedWrite, 1, -1, 4, 0, 25637, 6});
    setTime("List_BTC_T2Start", 6, 1);
    betweenPasses = [this](int pass) {
        if (pass == 1)
            child<QAbstractButton>("Btn_BTChargeT2Set")->click();
    };
    runPasses(2);
    EXPECT_EQ(passes, 2) << "the loop went on";
    EXPECT_EQ(writes(), (std::vector<Request>{{1, 6, 25637, 630}}));
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Error - Write 25637")});
}

// With broadcast chosen over IDs 1 and 252, the window clear still goes only to slave 1, as
// exactly two writes.
TEST_F(Family3Window, TheWindowPairNeverFansOutUnderBroadcast) {
    form->DeviceList.Count = 2;
    form->DeviceList.Ids[0] = 1;
    form->DeviceList.Ids[1] = 252;
    form->Radio_CmdBroadcast->setChecked(true);
    betweenPasses = [this](int) { child<QAbstractButton>("Btn_BTChargeT1Clear")->click(); };
    runPasses(1);
    for (const Request &w : writes())
        EXPECT_EQ(w.Slave, 1) << w;
    EXPECT_EQ(writes().size(), 2u);
}

TEST_F(Family3Window, TypedAndChosenSettingsWriteTheirWordsOrAreRefused) {
    struct Case {
        const char *What;
        std::function<void()> Act;
        std::vector<Request> Written;
        bool Message;
    };
    const std::vector<Case> cases = {
        {"mode item 4",
         [this] {
             auto *combo = child<QComboBox>("Combo_BT_CtrlMode");
             // Sets the index and then emits activated, as a user choice would. Index 3 writes 4,
             // while subsidy index 0 writes 0.
             combo->setCurrentIndex(3);
             emit combo->activated(3);
         },
         {{1, 6, 25627, 4}},
         false},
        {"subsidy OFF",
         [this] {
             auto *combo = child<QComboBox>("Combo_Subsidy_Mode");
             emit combo->activated(0);
         },
         {{1, 6, 25632, 0}},
         false},
        {"pv 12.5",
         [this] { type("Edit_PV_Capacity", QStringLiteral("12.5")); },
         {{1, 6, 25633, 125}},
         false},
        {"letters", [this] { type("Edit_SOC_Limit", QStringLiteral("abc")); }, {}, true},
        {"70000", [this] { type("Edit_SOC_Limit", QStringLiteral("70000")); }, {}, true},
        {"ripple 70000", [this] { type("Edit_RippleAdjustGain", QStringLiteral("70000")); }, {}, true},
        {"ripple 65535",
         [this] { type("Edit_RippleAdjustGain", QStringLiteral("65535")); },
         {{1, 6, 33592, 65535}},
         false},
    };
    // Each case gets one pass with its action between passes. A typed "12.5" is written as 125
    // tenths. Letters are refused with a message and no write, and so is 70000 in both edits.
    // 65535 is still written.
    for (const Case &c : cases) {
        // Clearing the log and the messages makes each expectation see only its own pass.
        link.Serial->Writes.clear();
        shown.Messages.clear();
        betweenPasses = [&c](int) { c.Act(); };
        runPasses(1);
        EXPECT_EQ(writes(), c.Written) << c.What;
        EXPECT_EQ(!shown.Messages.isEmpty(), c.Message) << c.What;
    }
}

TEST_F(Family3Window, TheMeterIsReadAtItsOwnIdAndEveryOtherItemAtTheDevice) {
    // After a pass with the meter at 253, only the meter's two reads go to 253, and every other
    // request goes to 1. The bus's current slave is back at 1 afterwards.
    child<QComboBox>("Combo_PowerMeter_ID")->setEditText(QStringLiteral("253"));
    runPasses(1);
    for (const Request &r : requests()) {
        const bool meter = (r.Function == 3 && r.Register == 3072) || (r.Function == 4 && r.Register == 258);
        EXPECT_EQ(r.Slave, meter ? 253 : 1) << r;
    }
    EXPECT_EQ(text("Label_PowerMeter_SN"), QStringLiteral("253"));
    EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
}

TEST_F(Family3Window, AMeterIdThatIsNoSlaveIdSendsNothingAndShowsRed) {
    // IDs 0, 300 and "abc" send nothing to any slave but 1, and they turn the combo text red. Then
    // 252 reads a meter serial from a device in the chain and clears the red.
    for (const char *id : {"0", "300", "abc"}) {
        link.Serial->Writes.clear();
        auto *combo = child<QComboBox>("Combo_PowerMeter_ID");
        combo->setEditText(QLatin1String(id));
        runPasses(1);
        for (const Request &r : requests())
            EXPECT_EQ(r.Slave, 1) << id << " " << r;
        EXPECT_EQ(combo->palette().color(QPalette::Text), QColor(Qt::red)) << id;
    }
    child<QComboBox>("Combo_PowerMeter_ID")->setEditText(QStringLiteral("252"));
    runPasses(1);
    EXPECT_EQ(text("Label_PowerMeter_SN"), QStringLiteral("MTR0012"));
    EXPECT_NE(child<QComboBox>("Combo_PowerMeter_ID")->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(Family3Window, ATransportFailureInTheMeterItemLeavesTheDeviceSelected) {
    // No action between passes, so only the registered item below changes the run.
    betweenPasses = nullptr;
    // The item registered at RapidShutdown sets FailWrite and returns 0, so the request after it
    // fails at the port.
    form->RegisterPollItem(PollSlot::RapidShutdown, [this](Modbus &, std::uint8_t, std::int32_t) {
        link.Serial->FailWrite = true; // the next request, the meter's, fails at the port
        return 0;
    });
    runPasses(1);
    // passes stays 0, so the transport failure ends the pass. Even so, the current slave is
    // restored to 1.
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(form->Bus.CurrentSlaveId, 1);
}

} // namespace
} // namespace hvn
