// The device tree, device selection and the ID range edits and scan button.
#include "mainwindow/form_wait.h"
#include "pages/main/main_page.h"
#include "panels/picture_button.h"
#include "panels/value_label.h"
#include "tests/mainwindow/loop_fixture.h"
#include "tests/support/window_on_line.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using hvn::test::LoopFixture;

namespace {

// Data role under which each device node keeps its mark. In these tests a node holding 2 is the
// device in use, as the double-click case expects after a change; the other nodes hold 1.
constexpr int MarkRole = Qt::UserRole + 1;

// Reads the MarkRole value of each child of IdTreeRoot, in tree order. The root itself is left
// out, so a fixture with three devices gives three entries.
std::vector<int> marks(const hvn::TForm_Main &form) {
    std::vector<int> out;
    for (int k = 0; k < form.IdTreeRoot->childCount(); ++k)
        out.push_back(form.IdTreeRoot->child(k)->data(0, MarkRole).toInt());
    return out;
}

// The double-click handler acts on the tree's current item. The item is made current first;
// otherwise the handler would act on whatever node was current before.
void doubleClick(hvn::TForm_Main &form, QTreeWidgetItem *item) {
    form.TreeView->setCurrentItem(item);
    form.TreeViewDblClick();
}

} // namespace

// The fixture starts with three nodes, the first marked 2, and addresses device 5. Choosing index
// 0 on an open serial line sets the scripted port's speed, and the last speed recorded is 19200.
TEST(DeviceTree, FirstDeviceSelectedAtStartAndOnConnect) {
    LoopFixture fx;
    EXPECT_EQ(marks(*fx.Form), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 5);
    // OpenSerial gives 0 on success. ExeSelectInv only sets a speed once a port is open and the
    // transport is serial.
    ASSERT_EQ(fx.Form->Bus.OpenSerial(QStringLiteral("/dev/scripted")), 0);
    fx.Form->Bus.TransportMode = hvn::TransportSerial;
    fx.Form->ExeSelectInv(0);
    EXPECT_EQ(fx.Serial->Speeds.back(), 19200);
}

TEST(DeviceTree, SelectingTheFirstDeviceTurnsQueuedValuesIntoUnknown) {
    LoopFixture fx;
    QWidget *host = fx.Form->panel(QStringLiteral("Group_Status"));
    auto *queued = new hvn::ValueLabel(host, QStringLiteral("12.5"));
    hvn::MarkQueued(queued);
    auto *read = new hvn::ValueLabel(host, QStringLiteral("230.1"));
    fx.Form->ExeSelectInv(0);
    EXPECT_EQ(queued->text(), "??");
    EXPECT_EQ(hvn::GetValueColour(queued), hvn::ValueColour::Blue);
    EXPECT_EQ(read->text(), "230.1");

    // An index past the list changes nothing at all.
    hvn::MarkQueued(queued);
    // The label is marked queued again and given new text. Index 3 is past the fixture's three
    // devices.
    queued->setText(QStringLiteral("7"));
    // The hand-set id 120 must survive the call, showing that an index out of range leaves the bus
    // alone too.
    fx.Form->Bus.CurrentSlaveId = 120;
    fx.Form->ExeSelectInv(3);
    EXPECT_EQ(queued->text(), "7");
    EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, 120);
}

// Node 2 is device 120 and node 1 is device 7. Choosing either one on a serial or radio line
// addresses it and sets 38400. A double click on the root, or any node over TCP, changes nothing.
TEST(DeviceTree, DoubleClickSelectsADeviceNode) {
    struct Case {
        const char *name;
        int transport;
        int node; // -1: the root
        int slave;
        int bps; // 0: no speed set
        bool changed;
    };
    const std::vector<Case> cases = {
        {"serial ID:120", hvn::TransportSerial, 2, 120, 38400, true},
        {"radio ID:7", hvn::TransportRadio, 1, 7, 38400, true},
        {"root", hvn::TransportSerial, -1, 5, 0, false},
        {"tcp", hvn::TransportTcp, 2, 5, 0, false},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        int countryRefills = 0;
        // Counts how often the country list is refilled. A real device change refills it once; a
        // gesture that changes nothing must not refill it.
        fx.Form->Hooks.CountryListInit = [&] { ++countryRefills; };
        ASSERT_EQ(fx.Form->Bus.OpenSerial(QStringLiteral("/dev/scripted")), 0);
        fx.Form->Bus.TransportMode = c.transport;
        // The number of speeds set so far. A case that changes nothing must leave this count where
        // it was.
        const std::size_t speeds = fx.Serial->Speeds.size();
        auto *read =
            new hvn::ValueLabel(fx.Form->panel(QStringLiteral("Group_Status")), QStringLiteral("230.1"));
        auto *queued =
            new hvn::ValueLabel(fx.Form->panel(QStringLiteral("Group_Status")), QStringLiteral("9"));
        hvn::MarkQueued(queued);

        // A node of -1 stands for the root.
        doubleClick(*fx.Form, c.node < 0 ? fx.Form->IdTreeRoot : fx.Form->IdTreeRoot->child(c.node));

        EXPECT_EQ(fx.Form->Bus.CurrentSlaveId, c.slave) << c.name;
        // Neither a value read from the last device nor one queued for it stays under the new one.
        EXPECT_EQ(read->text(), c.changed ? "??" : "230.1") << c.name;
        EXPECT_EQ(hvn::IsMarkedStale(read), c.changed) << c.name;
        EXPECT_EQ(hvn::GetValueColour(read), c.changed ? hvn::ValueColour::Red : hvn::ValueColour::Blue)
            << c.name;
        EXPECT_EQ(queued->text(), c.changed ? "??" : "9") << c.name;
        EXPECT_EQ(countryRefills, c.changed ? 1 : 0) << c.name;
        if (c.changed) {
            // Only changed cases reach this line, so node is at least 0 and the cast is fine. The
            // chosen node now carries the mark 2.
            EXPECT_EQ(marks(*fx.Form)[static_cast<std::size_t>(c.node)], 2) << c.name;
            EXPECT_EQ(fx.Serial->Speeds.back(), c.bps) << c.name;
        } else {
            EXPECT_EQ(marks(*fx.Form), (std::vector<int>{2, 1, 1})) << c.name;
            EXPECT_EQ(fx.Serial->Speeds.size(), speeds) << c.name;
        }
    }
}

TEST(DeviceTree, DoubleClickDuringTheLoopTakesEffectAtTheNextItem) {
    LoopFixture fx;
    std::vector<int> slaves;
    int pass = 0;
    bool clicked = false;
    // The first poll item runs a transaction. A double click on device 120 arrives while that
    // transaction waits for its reply.
    fx.Form->RegisterPollItem(hvn::PollSlot::Temper1, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        // A transaction that pumps events; the double click comes while it waits for the reply.
        fx.Clock.setPumpHook([&] {
            // The hook fires on every pump. The pass and clicked flags keep the double click to a
            // single one, during the first pass.
            if (pass == 0 && !clicked) {
                clicked = true;
                doubleClick(*fx.Form, fx.Form->IdTreeRoot->child(2));
            }
        });
        bus.Request(100, 1, 3);
        // Byte 0 of the reply is taken as the id of the device that answered.
        slaves.push_back(bus.ResponseBuffer[0]);
        return 0;
    });
    fx.Form->RegisterPollItem(hvn::PollSlot::Temper2, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        // The second poll item records the device it is about to address.
        slaves.push_back(bus.CurrentSlaveId);
        // Closing the port on the second pass ends the loop, so OpenPortClick returns. The vector
        // then holds the first item's reply (5) followed by the second item's device (120).
        if (++pass == 2)
            fx.Form->ClosePortClick();
        return 0;
    });
    fx.Form->OpenPortClick();
    // The reply of the transaction under way still came from device 5; the next item reads 120.
    ASSERT_GE(slaves.size(), 2u);
    EXPECT_EQ(slaves[0], 5);
    EXPECT_EQ(slaves[1], 120);
}

// Leaving the end edit with 0, an empty field or 300 gives "ID Range 1~254" and restores 32. An
// end below the start becomes start+1, for example 10..5 becomes 10..11, but 254..200 stops at
// 254. A start of 0 or 255 is reset to 1. Leaving the start edit with 40 against an end of 32 is
// not reported.
TEST(DeviceTree, RangeEditsAreCheckedWhenTheyLoseFocus) {
    struct Case {
        const char *start;
        const char *end;
        bool startEdit; // which edit was left
        const char *message;
        const char *startAfter;
        const char *endAfter;
    };
    const std::vector<Case> cases = {
        {"1", "0", false, "ID Range 1~254", "1", "32"},
        {"1", "", false, "ID Range 1~254", "1", "32"},
        {"1", "300", false, "ID Range 1~254", "1", "32"},
        {"10", "5", false, "Error: End ID < Start ID", "10", "11"},
        {"254", "200", false, "Error: End ID < Start ID", "254", "254"},
        {"5", "20", false, nullptr, "5", "20"},
        {"0", "32", true, "ID Range 1~254", "1", "32"},
        {"255", "32", true, "ID Range 1~254", "1", "32"},
        {"40", "32", true, nullptr, "40", "32"},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        fx.Form->Edit_StartID->setText(QLatin1String(c.start));
        fx.Form->Edit_EndID->setText(QLatin1String(c.end));
        if (c.startEdit)
            fx.Form->Edit_StartIDExit();
        else
            fx.Form->Edit_EndIDExit();
        // Exactly one message, or none when the case has none.
        EXPECT_EQ(fx.Scripted.Messages, c.message ? QStringList{QLatin1String(c.message)} : QStringList())
            << c.start << "-" << c.end;
        EXPECT_EQ(fx.Form->Edit_StartID->text(), QLatin1String(c.startAfter));
        EXPECT_EQ(fx.Form->Edit_EndID->text(), QLatin1String(c.endAfter));
    }
}

// Over TCP the button does nothing and shows nothing. On a serial port not handed over it asks for
// a connection. With KeepPortOpen set to 1 it scans ids 3 and 4 at once; no device answers, so the
// list and the tree end up empty.
TEST(DeviceTree, ScanButtonOutsideALoop) {
    struct Case {
        const char *name;
        int transport;
        std::uint8_t keepPortOpen;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"tcp", hvn::TransportTcp, 0, {}},
        {"not connected", hvn::TransportSerial, 0, {"Please Connect to Inverters first"}},
        {"port handed over", hvn::TransportSerial, 1, {}},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        ASSERT_EQ(fx.Form->Bus.OpenSerial(QStringLiteral("/dev/scripted")), 0);
        fx.Form->Bus.TransportMode = c.transport;
        fx.Form->KeepPortOpen = c.keepPortOpen;
        fx.Form->Edit_StartID->setText(QStringLiteral("3"));
        fx.Form->Edit_EndID->setText(QStringLiteral("4"));
        fx.Form->Btn_ScanIDClick();
        EXPECT_EQ(fx.Scripted.Messages, c.messages) << c.name;
        // None of the three cases queues a command for the poll loop.
        EXPECT_EQ(fx.Form->Bus.PendingCommand.Command, 0) << c.name;
        // Handed over, the scan runs at once: nobody answers, so the list and the tree are empty.
        const bool scanned = c.keepPortOpen == 1;
        EXPECT_EQ(fx.Form->DeviceList.Count, scanned ? 0 : 3) << c.name;
        EXPECT_EQ(fx.Form->IdTreeRoot->childCount(), scanned ? 0 : 3) << c.name;
        // Six requests: ids 3 and 4 at each of three baud codes.
        EXPECT_EQ(fx.requests().size(), scanned ? 6u : 0u) << c.name;
    }
}

TEST(DeviceTree, ScanThatLosesThePortKeepsWhatItHad) {
    struct Case {
        const char *name;
        void (*fail)(hvn::test::ScriptedSerial &);
    };
    const Case cases[] = {
        {"write fails", [](hvn::test::ScriptedSerial &s) { s.FailWrite = true; }},
        {"bytes-waiting query fails (adapter unplugged)",
         [](hvn::test::ScriptedSerial &s) { s.FailQuery = true; }},
    };
    for (const Case &c : cases) {
        LoopFixture fx;
        ASSERT_EQ(fx.Form->Bus.OpenSerial(QStringLiteral("/dev/scripted")), 0);
        fx.Form->KeepPortOpen = 1;
        // A device found before the scan. The tables are copied next so the test can show the
        // failed scan leaves them as they were.
        fx.Form->Bus.FoundIds[5] = 5;
        fx.Form->Bus.BaudCodeById[5] = 2;
        const hvn::IdTable found = fx.Form->Bus.FoundIds, codes = fx.Form->Bus.BaudCodeById;
        fx.Form->Edit_StartID->setText(QStringLiteral("3"));
        fx.Form->Edit_EndID->setText(QStringLiteral("9"));
        // The port fails after the first probes went out.
        int probes = 0;
        // The fixture's own answerer is kept and called first, so the probes are still answered
        // until the port fails.
        auto answer = fx.Serial->OnWrite;
        fx.Serial->OnWrite = [&](hvn::test::ScriptedSerial &s, const QByteArray &frame) {
            answer(s, frame);
            // The failure starts after the fourth probe has been answered.
            if (++probes == 4)
                c.fail(s);
        };
        fx.Form->Btn_ScanIDClick();
        EXPECT_EQ(fx.Scripted.Messages, QStringList{"COM Error"}) << c.name;
        EXPECT_EQ(fx.Form->Bus.FoundIds, found) << c.name;
        EXPECT_EQ(fx.Form->Bus.BaudCodeById, codes) << c.name;
        EXPECT_EQ(fx.Form->DeviceList.Count, 3) << c.name;
        EXPECT_EQ(fx.Form->IdTreeRoot->childCount(), 3) << c.name;
        // At most one more write follows the failure, so the scan stops instead of probing every
        // id in 3..9 at each speed.
        EXPECT_LE(probes, 5) << c.name << ": the scan ends at the failure";
    }
}

// Inside the loop the button only queues the scan. A range of 0..300 is clamped to 1..254. A
// second click replaces it with 253..254, which runs on the next pass behind the wait form.
TEST(DeviceTree, ScanButtonDuringTheLoopQueuesTheScanWithinOneTo254) {
    LoopFixture fx;
    int firstId = -1;
    int lastId = -1;
    int pass = 0;
    bool waitShown = false;
    fx.Form->RegisterPollItem(hvn::PollSlot::Version, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        ++pass;
        if (pass == 1) {
            fx.Form->Edit_StartID->setText(QStringLiteral("0"));
            fx.Form->Edit_EndID->setText(QStringLiteral("300"));
            fx.Form->Btn_ScanIDClick();
            // Read right after the first click, this shows the clamped range the scan was queued
            // with.
            firstId = bus.ScanFirstId;
            lastId = bus.ScanLastId;
            fx.Form->Edit_StartID->setText(QStringLiteral("253"));
            fx.Form->Edit_EndID->setText(QStringLiteral("254"));
            fx.Form->Btn_ScanIDClick();
            // Records whether the wait form was visible at any pump during the scan.
            fx.Clock.setPumpHook([&] { waitShown = waitShown || !fx.Form->Form_wait->isHidden(); });
        } else {
            fx.Form->ClosePortClick();
        }
        return 0;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(firstId, 1);
    EXPECT_EQ(lastId, 254);
    EXPECT_TRUE(fx.Scripted.Messages.isEmpty());
    // IDs 253 and 254 probed at each of the three baud codes; nobody answered.
    std::vector<int> probed;
    // Requests recorded with Function 0 are the scan's probes here.
    for (const auto &r : fx.requests())
        if (r.Function == 0)
            probed.push_back(r.Slave);
    // Both ids are probed at one baud code before moving to the next.
    EXPECT_EQ(probed, (std::vector<int>{253, 254, 253, 254, 253, 254}));
    EXPECT_EQ(fx.Form->DeviceList.Count, 0);
    EXPECT_EQ(fx.Form->IdTreeRoot->childCount(), 0);
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(fx.Form->Form_wait->isHidden());
}

// In pass 0 a double click on device 120 takes effect at the next item. In pass 1, while a request
// to 120 is in flight, device 0 is chosen again. That reply must still come from 120, and only the
// following item addresses 5.
TEST(DeviceTree, FirstDeviceSelectedByAModeChangeDuringATransactionWaitsForTheNextItem) {
    LoopFixture fx;
    std::vector<int> replies;
    std::vector<int> nextItem;
    int pass = 0;
    bool selected = false;
    bool inRequest = false;
    fx.Form->RegisterPollItem(hvn::PollSlot::Temper1, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        if (pass == 0)
            doubleClick(*fx.Form, fx.Form->IdTreeRoot->child(2)); // applies at the next item: 120
        // The hook is set on every call but acts only once, in pass 1 and only while Request is
        // running.
        fx.Clock.setPumpHook([&] {
            if (inRequest && pass == 1 && !selected) {
                selected = true;
                fx.Form->ExeSelectInv(0);
            }
        });
        // The number of speeds before the request. A speed set mid-transaction would change this
        // count.
        const std::size_t speeds = fx.Serial->Speeds.size();
        inRequest = true;
        bus.Request(100, 1, 3);
        inRequest = false;
        // Neither the port speed nor the addressed device changed under the transaction.
        EXPECT_EQ(fx.Serial->Speeds.size(), speeds);
        EXPECT_EQ(bus.ResponseValid, 1);
        replies.push_back(bus.ResponseBuffer[0]);
        return 0;
    });
    fx.Form->RegisterPollItem(hvn::PollSlot::Temper2, [&](hvn::Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop)
            return 1;
        nextItem.push_back(bus.CurrentSlaveId);
        if (++pass == 2)
            fx.Form->ClosePortClick();
        return 0;
    });
    fx.Form->OpenPortClick();
    EXPECT_EQ(replies, (std::vector<int>{5, 120}));
    EXPECT_EQ(nextItem, (std::vector<int>{120, 5}));
    // The marks end back on the first device.
    EXPECT_EQ(marks(*fx.Form), (std::vector<int>{2, 1, 1}));
}

// Tab and mouse focus changes check the range: a check shows one message and restores 32. Focus
// lost to another window or a popup leaves the 0 as it is.
TEST(DeviceTree, RangeIsCheckedWhenFocusMovesOnNotWhenTheWindowLosesIt) {
    struct Case {
        Qt::FocusReason reason;
        bool checked;
    };
    for (const Case c : {Case{Qt::TabFocusReason, true}, Case{Qt::MouseFocusReason, true},
                         Case{Qt::ActiveWindowFocusReason, false}, Case{Qt::PopupFocusReason, false}}) {
        LoopFixture fx;
        fx.Form->Edit_EndID->setText(QStringLiteral("0"));
        // The focus-out event is sent straight to the edit, so only its reason differs between the
        // cases.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QCoreApplication::sendEvent(fx.Form->Edit_EndID, &out);
        EXPECT_EQ(fx.Scripted.Messages.size(), c.checked ? 1 : 0) << c.reason;
        EXPECT_EQ(fx.Form->Edit_EndID->text(), c.checked ? "32" : "0") << c.reason;
    }
}

namespace {

// Declared ahead because Gesture's action takes a TreeGestures.
class TreeGestures;

// A gesture in the tree or elsewhere in the window, on devices 1 and 4.
struct Gesture {
    const char *Name;
    int From;                               // the device chosen before it
    // Receives the fixture so the gesture can call its click, walkTo or form.
    std::function<void(TreeGestures &)> Do; // empty: the gesture is "Connect" itself
    std::string Look;                       // the tree afterwards
    // The id of the one device expected to receive the "Remote ctrl" write.
    int WrittenTo;                          // the device a write made then goes to
};

// Lets gtest name each case by its Name.
void PrintTo(const Gesture &g, std::ostream *os) {
    *os << g.Name;
}

// Devices 1 and 4 on the simulated line, listed in the tree of the window shown; "Connect" on the RS-485
// line runs the poll loop, the last item of each pass calling betweenPasses.
class TreeGestures : public hvn::test::WindowOnLine, public ::testing::WithParamInterface<Gesture> {
public:
    // The selection bar is drawn in the highlight colour, give or take the style's shading; the keyboard
    // cursor's frame is a pale tint of it.
    static bool nearBar(QRgb pixel, QRgb bar) {
        // Each channel may differ by up to 16, so the style's shading of the bar still counts
        // while the paler cursor frame does not.
        return std::abs(qRed(pixel) - qRed(bar)) <= 16 && std::abs(qGreen(pixel) - qGreen(bar)) <= 16 &&
               std::abs(qBlue(pixel) - qBlue(bar)) <= 16;
    }

    QTreeWidgetItem *node(int id) const {
        // Ids are padded to three digits, so 4 becomes "ID:004".
        const QString text = QStringLiteral("ID:%1").arg(id, 3, 10, QLatin1Char('0'));
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            if (form->IdTreeRoot->child(k)->text(0) == text)
                return form->IdTreeRoot->child(k);
        // If no node matches, the failure is recorded and the root is returned, so the caller
        // still has an item to work with.
        ADD_FAILURE() << "no node " << text.toStdString();
        return form->IdTreeRoot;
    }

    // Mouse and keys as the window system delivers them.
    void click(int id, bool twice) {
        // The item's centre is mapped from the viewport into the window, because events sent to
        // the window handle use window coordinates.
        const QPoint at =
            form->TreeView->viewport()->mapTo(form.get(), form->TreeView->visualItemRect(node(id)).center());
        if (twice)
            QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
    }
    // Home, then down the tree onto the node, then the key given (if any).
    void walkTo(int id, Qt::Key then = Qt::Key_unknown) {
        // The window is made active and the tree given focus, so the key presses reach the tree.
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        form->TreeView->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(form->windowHandle(), Qt::Key_Home);
        // Home puts the cursor on the root, so ID:001 is one Down away and ID:004 two. Three
        // presses are the limit before the assert.
        for (int k = 0; k < 3 && form->TreeView->currentItem() != node(id); ++k)
            QTest::keyClick(form->windowHandle(), Qt::Key_Down);
        ASSERT_EQ(form->TreeView->currentItem(), node(id));
        if (then != Qt::Key_unknown)
            QTest::keyClick(form->windowHandle(), then);
    }

    // Each node in order with what it shows: the marks, the selection, a highlight painted over most of
    // its row, the keyboard cursor.
    std::string look() const {
        // Both the active and inactive highlight colours are accepted, since the window may or may
        // not be active when grabbed.
        const QImage shot = form->TreeView->viewport()->grab().toImage();
        const QPalette &p = form->TreeView->palette();
        const QRgb bar[2] = {p.color(QPalette::Active, QPalette::Highlight).rgb(),
                             p.color(QPalette::Inactive, QPalette::Highlight).rgb()};
        QStringList out;
        QList<QTreeWidgetItem *> items{form->IdTreeRoot};
        for (int k = 0; k < form->IdTreeRoot->childCount(); ++k)
            items << form->IdTreeRoot->child(k);
        for (QTreeWidgetItem *item : items) {
            QString s = item->text(0);
            if (item->font(0).bold())
                s += QStringLiteral(" marked");
            if (item->isSelected())
                s += QStringLiteral(" selected");
            // Clipping to the image keeps pixel() inside the grab. A row scrolled out of view
            // gives an empty rect and counts as not highlighted.
            const QRect row = form->TreeView->visualItemRect(item).intersected(shot.rect());
            int painted = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    painted += nearBar(shot.pixel(x, y), bar[0]) || nearBar(shot.pixel(x, y), bar[1]);
            // More than half the row must be painted. For a 100×20 row that is over 1000 pixels,
            // which the cursor's thin frame cannot reach.
            if (2 * painted > row.width() * row.height())
                s += QStringLiteral(" highlighted");
            if (form->TreeView->currentItem() == item)
                s += QStringLiteral(" cursor");
            out << s;
        }
        return out.join(QStringLiteral(" | ")).toStdString();
    }

    // Devices that received a "Remote ctrl" coil write since the request numbered from.
    std::vector<int> remoteWrites(std::size_t from) const {
        std::vector<int> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = from; i < writes.size(); ++i) {
            const auto *b = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            // An 8-byte frame with function 5 (Modbus write single coil) to coil 0x5FFF. Byte 0 is
            // the device addressed.
            if (writes[i].bytes.size() == 8 && b[1] == 5 && ((b[2] << 8) | b[3]) == 0x5FFF)
                out.push_back(b[0]);
        }
        return out;
    }

    using hvn::test::WindowOnLine::form;

protected:
    void SetUp() override {
        // Two simulated devices, each with baud code 3. The profile's [InvExist] entries give the
        // window these two devices at start, as the assert below checks.
        for (const int id : {1, 4})
            chain.addDevice(hvn::sim::SimDevice(id, 3));
        root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID1=3"), QStringLiteral("ID4=3")});
        root.addModeFolder(QStringLiteral("Standard"));
        createPolledWindow({});
        form->resize(1280, 900);
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
        ASSERT_EQ(form->DeviceList.Count, 2);
        form->Combo_SelectMode->setCurrentIndex(form->Combo_SelectMode->findText(QStringLiteral("Standard")));
        // Choosing "Standard" and emitting activated runs the mode choice as a user's pick would.
        emit form->Combo_SelectMode->activated(form->Combo_SelectMode->currentIndex());
        form->Radio_ComRS485->setChecked(true);
        form->Radio_SendSingle->setChecked(true);
        form->Combo_COM->setEditText(QStringLiteral("sim"));
        // A range of 1..4 covers both devices, so the ScanRebuild gesture finds them again.
        form->Edit_StartID->setText(QStringLiteral("1"));
        form->Edit_EndID->setText(QStringLiteral("4"));
    }
};

// The gesture comes after pass 2 (one that starts from device 4 has it chosen after pass 1, or before
// "Connect" when "Connect" is the gesture); after pass 3 the tree is looked at and "Remote ctrl" pressed.
TEST_P(TreeGestures, OnlyTheChosenDeviceLooksChosenAndTakesTheWrite) {
    const Gesture &g = GetParam();
    // For "Connect" starting from device 4, device 4 is chosen before the loop starts.
    if (!g.Do && g.From == 4)
        click(4, true);
    std::string seen;
    std::size_t writesFrom = 0;
    betweenPasses = [&](int pass) {
        if (pass == 1 && g.Do && g.From == 4)
            click(4, true);
        if (pass == 2 && g.Do)
            g.Do(*this);
        if (pass == 3) {
            seen = look();
            // Taken before the button is pressed, so only writes made from that press on are
            // counted.
            writesFrom = link.Serial->Writes.size();
            // The mode folder has no layout of its own, so the picture has no size to click on: its handler
            // runs as a click runs it.
            emit child<hvn::PictureButton>("Image_InvRemote")->clicked();
        }
    };
    // The loop runs past pass 3, so the passes after the press are included in the writes counted.
    lastPass = 5;
    form->OpenPortClick();
    lastPassLabels.putBack();

    EXPECT_EQ(seen, g.Look);
    // Exactly one write, and only to the device that is chosen.
    EXPECT_EQ(remoteWrites(writesFrom), std::vector<int>{g.WrittenTo})
        << shown.Messages.join(QStringLiteral(" | ")).toStdString();
}

const char *const ChosenFirst = "Inverters | ID:001 marked selected highlighted cursor | ID:004";
const char *const ChosenSecond = "Inverters | ID:001 | ID:004 marked selected highlighted cursor";
// A single click or an arrow key moves only the cursor. The first device stays marked, selected
// and highlighted, and it still receives the write.
const char *const CursorOnSecond = "Inverters | ID:001 marked selected highlighted | ID:004 cursor";

// A double click and Return change to device 4. Connect, a mode choice and a scan rebuild each go
// back to the first device. A single click and an arrow key change nothing but the cursor.
INSTANTIATE_TEST_SUITE_P(
    EachWayTheDeviceChanges, TreeGestures,
    ::testing::Values(
        Gesture{"DoubleClick", 1, [](TreeGestures &t) { t.click(4, true); }, ChosenSecond, 4},
        Gesture{"Return", 1, [](TreeGestures &t) { t.walkTo(4, Qt::Key_Return); }, ChosenSecond, 4},
        Gesture{"Connect", 4, {}, ChosenFirst, 1},
        Gesture{"ModeChoice", 4,
                [](TreeGestures &t) {
                    // Re-emits activated for the mode already chosen.
                    emit t.form->Combo_SelectMode->activated(t.form->Combo_SelectMode->currentIndex());
                },
                ChosenFirst, 1},
        Gesture{"ScanRebuild", 4, [](TreeGestures &t) { t.form->Btn_ScanID->click(); }, ChosenFirst, 1},
        Gesture{"SingleClick", 1, [](TreeGestures &t) { t.click(4, false); }, CursorOnSecond, 1},
        Gesture{"ArrowKey", 1, [](TreeGestures &t) { t.walkTo(4); }, CursorOnSecond, 1}),
    [](const ::testing::TestParamInfo<Gesture> &info) { return std::string(info.param.Name); });

} // namespace
