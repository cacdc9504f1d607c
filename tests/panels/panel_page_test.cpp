// The page plumbing: items bound to their slots and registered on the window, the poll argument handed
// on, and the check that every control name a page uses exists.
#include "link/modbus.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/panel_page.h"
#include "panels/shown_from.h"
#include "tests/support/recording_link_host.h"
#include "tests/support/scripted_serial.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace hvn {
namespace {

class TwoItemPage : public PanelPage {
public:
    // Each instance is built against the fixture's env; the first item's lambda writes the poll
    // argument through lastArg, so the pointed-to value must outlive the page. labelName is used
    // twice, by the field and as the writer's red label, which lets one wrong name show up in both
    // places.
    TwoItemPage(const PageEnv &env, const QString &labelName, std::int32_t *lastArg) : PanelPage(env) {
        PanelDescription p = panel({QStringLiteral("Group_Test")}, QStringLiteral("Test..."));
        p.Blocks.push_back(block(4, 100, 1, {field(labelName, 0)}));
        p.Writers.push_back(intWriter(QStringLiteral("Edit_A"), 100, Factor::One, labelName));
        // Temper1 is added first, so it is expected first in servedSlots; the lambda is how the
        // page shows which argument the item was called with.
        addItem(PollSlot::Temper1, p, [lastArg](std::int32_t arg) { *lastArg = arg; });
        // A second item with no blocks or writers, needed only so that two distinct slots get
        // registered.
        addItem(PollSlot::Temper2, panel({QStringLiteral("Group_Test")}, QStringLiteral("Two...")));
    }
};

class PanelPageTest : public ::testing::Test {
protected:
    // Builds a real widget tree named Group_Test that carries Label_A and Edit_A, so name lookups
    // and the missing-name check find actual controls; the ASSERT stops the test if the panel
    // controls cannot be built.
    void SetUp() override {
        auto *panelWidget = new QWidget(&root);
        panelWidget->setObjectName(QStringLiteral("Group_Test"));
        PanelLayout layout;
        layout.Panel = panelWidget->objectName();
        layout.Cells = {cell(CellKind::Value, QStringLiteral("Label_A"), {}, 0, 0),
                        cell(CellKind::Edit, QStringLiteral("Edit_A"), {}, 0, 1)};
        ASSERT_TRUE(BuildPanelControls(layout, panelWidget));
        env.Root = &root;
        env.Bus = &bus;
        env.Device = &device;
        // Keyed by slot, so registering the same slot twice would overwrite the entry; a map size
        // of two therefore means two distinct slots.
        env.RegisterPollItem = [this](PollSlot slot, PollItemFn fn) { registered[slot] = std::move(fn); };
    }

    QWidget root;
    std::shared_ptr<test::ScriptedSerial> serial = std::make_shared<test::ScriptedSerial>();
    // Members are initialised in declaration order, so serial must stay above bus, which takes it
    // in its constructor.
    Modbus bus{serial};
    DeviceState device;
    PageEnv env;
    std::map<PollSlot, PollItemFn> registered;
    // -1 is a sentinel, so the later check for 7 proves the poll argument was actually written.
    std::int32_t lastArg = -1;
};

TEST_F(PanelPageTest, ItemsAreRegisteredOnTheWindowInTheirSlots) {
    TwoItemPage page(env, QStringLiteral("Label_A"), &lastArg);
    page.registerItems();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_TRUE(registered.count(PollSlot::Temper1));
    EXPECT_TRUE(registered.count(PollSlot::Temper2));
    EXPECT_EQ(page.servedSlots(), (std::vector<PollSlot>{PollSlot::Temper1, PollSlot::Temper2}));
    // A slot the page never added gives a null item.
    EXPECT_EQ(page.item(PollSlot::Version), nullptr);
}

TEST_F(PanelPageTest, ThePollArgumentReachesThePage) {
    TwoItemPage page(env, QStringLiteral("Label_A"), &lastArg);
    // Stop flag set: the item returns at once, but the page has seen the argument of this call.
    EXPECT_EQ(page.item(PollSlot::Temper1)(bus, 1, 7), 1);
    EXPECT_EQ(lastArg, 7);
}

TEST_F(PanelPageTest, NameCheckFindsEveryNameThatNoControlCarries) {
    // With the correct label every name matches a control, so the list is empty.
    EXPECT_EQ(TwoItemPage(env, QStringLiteral("Label_A"), &lastArg).missingNames(), QStringList());
    // A misspelt label: used by the field and as the writer's red label, named once.
    EXPECT_EQ(TwoItemPage(env, QStringLiteral("Label_Aa"), &lastArg).missingNames(),
              QStringList{QStringLiteral("Label_Aa")});
}

TEST_F(PanelPageTest, MergeWriterQueuesTheBitsAndTheirMaskForTheRunner) {
    const std::vector<ControlWriter> writers{
        mergeWriter(QStringLiteral("Edit_A"), Trigger::Click, 48173, 0x0008, 0x0008)};
    PanelWriters bound(writers, &root, bus, PanelContext{&device, nullptr, {}});
    EXPECT_FALSE(bound.post(0)) << "the control shows no device's word yet";
    // The control is marked as showing the word read from the bus's current slave; without this
    // mark post refuses to queue anything.
    MarkReadFrom(root.findChild<QWidget *>(QStringLiteral("Edit_A")), bus.CurrentSlaveId);
    ASSERT_TRUE(bound.post(0));
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::MergeRegisterBits);
    EXPECT_EQ(bus.PendingCommand.Address, 48173);
    // Value carries the bits to set and Value2 their mask, both 0x0008 here.
    EXPECT_EQ(bus.PendingCommand.Value, 0x0008);
    EXPECT_EQ(bus.PendingCommand.Value2, 0x0008);
}

} // namespace
} // namespace hvn
