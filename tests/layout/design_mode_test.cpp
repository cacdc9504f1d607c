// Design mode: dragging and hiding panels by their titles, placing them from the popup menu, the option
// items, and what each leaves in the saved files; polling follows what stands on the page shown.
#include "layout_window.h"

#include "layout/variants.h"
#include "panels/panel_catalog.h"
#include "platform/inifile.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <functional>

using namespace hvn;
using namespace hvn::test;

namespace {

// The name must be in the catalogue, because the FindPanelInfo result is used unchecked.
int tagOf(const char *panel) {
    return FindPanelInfo(panel)->Tag;
}

class DesignMode : public LayoutWindow {
protected:
    void SetUp() override {
        LayoutWindow::SetUp();
        // Version sits at the same spot in both modes, and Status sits apart from it. Each entry
        // carries the panel's catalogue tag, so both panels start expanded.
        writeFile("Moonlarks/MonitorSet0.VIZ", LayoutText({{"Version", tagOf("Group_Version"), 100, 100},
                                                           {"Status", tagOf("Group_Status"), 400, 500}}));
        writeFile("Normal/MonitorSet0.VIZ", LayoutText({{"Version", tagOf("Group_Version"), 100, 100},
                                                        {"Status", tagOf("Group_Status"), 120, 120}}));
    }

    void startShown(const char *mode) {
        // The form is sized and shown before the mode is chosen, so panels get real geometry and
        // visibility when the layout is applied.
        start();
        Form->resize(1400, 1000);
        Form->show();
        chooseMode(mode);
    }

    // Mouse events at a point of the page box; the panel gets it in its own coordinates.
    static void mouse(QWidget *w, QEvent::Type type, QPoint boxPoint,
                      Qt::MouseButtons held = Qt::LeftButton) {
        // The point is given in page-box coordinates and mapped into the panel's own. A move
        // carries NoButton as its button but the held buttons as its state, and a release holds no
        // buttons, as during a real drag.
        const QPointF local = w->mapFrom(w->parentWidget(), boxPoint);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, w->mapToGlobal(local), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }

    static void hover(QWidget *box, QPoint p) {
        // Sent to the page box itself, not a panel, with no button held. A move over free space
        // becomes the spot where popup items place panels.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), box->mapToGlobal(QPointF(p)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &event);
    }

    IniFile layoutFile(int page) const {
        // Builds a fresh IniFile on each call, so a test reads what the last save wrote.
        return IniFile(path(QStringLiteral("Moonlarks/MonitorSet%1.VIZ").arg(page)));
    }
};

} // namespace

TEST_F(DesignMode, DragFollowsTheMouseWithinTheBoxAndIsSaved) {
    startShown("Moonlarks");
    GroupPanel *v = panel("Group_Version");
    ASSERT_EQ(v->pos(), QPoint(100, 100));

    mouse(v, QEvent::MouseButtonPress, {120, 110}); // 20, 10 inside the title
    mouse(v, QEvent::MouseMove, {160, 130});
    // The press 20, 10 inside the panel is kept as the grab offset, so moving to 160, 130 gives
    // 160 - 20, 130 - 10 = 140, 120.
    EXPECT_EQ(v->pos(), QPoint(140, 120));
    // A step that would put the left edge at 0 or less keeps Left; Top still follows.
    mouse(v, QEvent::MouseMove, {10, 150});
    // At 10, 150 the new Left would be 10 - 20 = -10, so Left stays 140 while Top becomes 150 - 10
    // = 140.
    EXPECT_EQ(v->pos(), QPoint(140, 140));
    // Likewise at the far edges of the page box.
    const QSize box = Form->Scroll_Page1->size();
    mouse(v, QEvent::MouseMove, {box.width() + 200, box.height() + 200});
    // Past both far edges neither coordinate is taken, so the panel stays where it was.
    EXPECT_EQ(v->pos(), QPoint(140, 140));
    mouse(v, QEvent::MouseButtonRelease, {160, 150});
    // After the release, a move no longer drags.
    mouse(v, QEvent::MouseMove, {300, 300});
    EXPECT_EQ(v->pos(), QPoint(140, 140));

    // A press exactly at the title's corner starts no drag.
    mouse(v, QEvent::MouseButtonPress, {140, 140});
    // The panel now sits at 140, 140, so the press had a 0, 0 offset and nothing moves.
    mouse(v, QEvent::MouseMove, {200, 200});
    EXPECT_EQ(v->pos(), QPoint(140, 140));
    mouse(v, QEvent::MouseButtonRelease, {200, 200});

    // Leaving page 0 saves its layout: the dragged Version is written and Status keeps its own
    // Top.
    clickPage(1);
    EXPECT_EQ(layoutFile(0).readInt("Version", "Top"), 140);
    EXPECT_EQ(layoutFile(0).readInt("Version", "Left"), 140);
    EXPECT_EQ(layoutFile(0).readInt("Status", "Top"), 400);
}

TEST_F(DesignMode, DoubleClickOnTheTitleTakesThePanelOffThePage) {
    startShown("Moonlarks");
    GroupPanel *v = panel("Group_Version");
    QWidget *box = v->parentWidget();
    // A title double-click collapses Version to 40 and hides it, but it stays a child of the same
    // page box.
    mouse(v, QEvent::MouseButtonDblClick, {120, 110});
    EXPECT_EQ(v->height(), 40);
    EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(v->parentWidget(), box);
    EXPECT_EQ(placed(0), QStringList({"Group_Status"}));

    clickPage(1);
    EXPECT_EQ(layoutFile(0).readInt("Version", "Height"), 40);
    EXPECT_EQ(layoutFile(0).readInt("Version", "Top"), 100); // kept from before, not read at 40
    // Returning to page 0 rereads the file, and the stored 40 keeps Version off the page.
    clickPage(0);
    EXPECT_EQ(placed(0), QStringList({"Group_Status"}));
}

TEST_F(DesignMode, OutsideDesignModeATitlePressOnlyBringsThePanelToTheFront) {
    startShown("Normal");
    GroupPanel *v = panel("Group_Version");
    mouse(v, QEvent::MouseButtonPress, {120, 110});
    // Outside design mode a press only raises the panel, which makes it the last child of the page
    // box.
    EXPECT_EQ(Form->pageBox(0)->children().last(), v);
    mouse(v, QEvent::MouseMove, {180, 160});
    mouse(v, QEvent::MouseButtonRelease, {180, 160});
    mouse(v, QEvent::MouseButtonDblClick, {120, 110});
    // Move, release and double-click change nothing here: position, visibility and a height equal
    // to the tag all stay.
    EXPECT_EQ(v->pos(), QPoint(100, 100));
    EXPECT_EQ(v->height(), v->tag());
    EXPECT_FALSE(v->isHidden());
}

TEST_F(DesignMode, PopupPanelItemsPlaceAtTheLastMousePositionOfTheFirstFourPages) {
    startShown("Moonlarks");
    hover(Form->pageBox(0), {400, 300}); // right of Version and Status: a free spot
    hover(Form->pageBox(0), {110, 110}); // over a panel: not recorded
    // Item 1061 places Group_GetDC1 at 400, 300, the last free spot hovered, at its full tag
    // height.
    Layouts->Pop_Click(1061);
    GroupPanel *dc1 = panel("Group_GetDC1");
    EXPECT_EQ(dc1->pos(), QPoint(400, 300));
    EXPECT_EQ(dc1->height(), dc1->tag());
    EXPECT_EQ(placed(0), QStringList({"Group_GetDC1", "Group_Status", "Group_Version"}));

    clickPage(5);
    hover(Form->pageBox(5), {10, 10}); // the sixth page box records nothing
    // The recorded spot outlives the page change, so ErrorCodes on page 5 also lands at 400, 300.
    Layouts->Pop_Click(205);
    EXPECT_EQ(placed(5), QStringList({"Group_ErrorCodes"}));
    EXPECT_EQ(panel("Group_ErrorCodes")->pos(), QPoint(400, 300));

    clickPage(0);
    // A saved height is the tag plus the section's name sum. Input1 was never placed on page 5, so
    // that file holds 40 for it.
    EXPECT_EQ(layoutFile(0).readInt("Input1", "Height"), tagOf("Group_GetDC1") + NameSum("Input1"));
    EXPECT_EQ(layoutFile(0).readInt("Input1", "Top"), 300);
    EXPECT_EQ(layoutFile(5).readInt("ErrorCodes", "Height"),
              tagOf("Group_ErrorCodes") + NameSum("ErrorCodes"));
    EXPECT_EQ(layoutFile(5).readInt("ErrorCodes", "Left"), 400);
    EXPECT_EQ(layoutFile(5).readInt("Input1", "Height"), 40);
}

TEST_F(DesignMode, PanelWithoutASectionFollowsEveryPageUntilHidden) {
    startShown("Moonlarks");
    // Item 5022 places Group_JapanActivePower, a catalogue panel without a section. No layout file
    // holds it, so it stays shown on other pages and modes until a double-click collapses it.
    Layouts->Pop_Click(5022);
    clickPage(1);
    EXPECT_EQ(placed(1), QStringList({"Group_JapanActivePower"}));
    chooseMode("Normal");
    EXPECT_EQ(placed(0), QStringList({"Group_JapanActivePower", "Group_Status", "Group_Version"}));
    chooseMode("Moonlarks");
    mouse(panel("Group_JapanActivePower"), QEvent::MouseButtonDblClick,
          panel("Group_JapanActivePower")->pos() + QPoint(20, 10));
    clickPage(2);
    EXPECT_TRUE(placed(2).isEmpty());
}

TEST_F(DesignMode, OptionItemsSetTheirOptionShowTheirPanelAndReachTheOptionFileAtClose) {
    startShown("Moonlarks");
    // The option items change these controls by name, so the test creates them first.
    // Group_ConstVolt starts hidden so that item 1025 showing it is visible.
    for (const char *name :
         {"Label_TemperTitle21", "Label_TemperTitle22", "Label_TemperTitle23", "Label_TemperTitle24"})
        ensureControl<QLabel>("Group_Temper2", name);
    ensureControl<QComboBox>("Group_ReactivePower", "Combo_ReactiveMode");
    ensureControl<QComboBox>("Group_ReactivePower", "Combo_ReactiveModeForJapan");
    ensureControl<QLabel>("Group_QUCtrl", "Label63");
    ensureControl<QWidget>("Group_Status", "Group_ConstVolt")->hide();
    QList<int> variants;
    // Records each variant passed instead of applying it. Only item 50213 is expected to call
    // this, with 10.
    Layouts->ApplyJapanUserSetVariant = [&](std::int32_t v) { variants << v; };
    hover(Form->pageBox(0), {600, 20});

    using Check = std::function<int(const MonitorOptionValues &)>;
    struct Case {
        int Tag;
        Check Field;
        int Value;
        const char *Panel; // shown on the page, or nullptr
    };
    // Each case gives a popup tag, the MonitorOptions field it must set and the value, and the
    // panel it must add to page 0. Tag 1121 sets no field and only checks that Group_Temper2 is
    // placed.
    const Case cases[] = {
        {1011, [](auto &o) { return o.VersionShowDateCode; }, 1, "Group_Version"},
        {1021, [](auto &o) { return o.InverterState; }, 1, "Group_Status"},
        {1025, [](auto &o) { return int(o.ConstVoltShown); }, 1, nullptr},
        {1032, [](auto &o) { return o.ShowAcMode; }, 2, nullptr},
        {1037, [](auto &o) { return o.ShowAcTitle; }, 1, nullptr},
        {1210, [](auto &o) { return int(o.WritePermissionLocked); }, 1, nullptr},
        {2013, [](auto &o) { return int(o.LanguageSelectShown); }, 0, "Group_Country"},
        {2023, [](auto &o) { return o.VacProtectMode; }, 2, "Group_UacProtection"},
        {2032, [](auto &o) { return o.ShowGsFacMode; }, 2, "Group_FreqProtection"},
        {2181, [](auto &o) { return o.FanFailOption; }, 1, "Group_FanFail"},
        {3001, [](auto &o) { return o.ReactiveSign; }, 1, nullptr},
        {3003, [](auto &o) { return o.CosPhiSet; }, 1, nullptr},
        {3011, [](auto &o) { return o.ReactivePowerMode; }, 1, "Group_ReactivePower"},
        {3021, [](auto &o) { return o.ShowQofUMode; }, 1, "Group_QUCtrl"},
        {1121, [](auto &) { return 0; }, 0, "Group_Temper2"},
        {50213, [](auto &o) { return o.JapanUserSettingMode; }, 10, "Group_JapUserSet"},
        {3041, [](auto &o) { return int(o.ActiveSlopeShown); }, 1, "Group_ActivePower"},
    };
    for (const Case &c : cases) {
        const QStringList before = placed(0);
        Layouts->Pop_Click(c.Tag);
        EXPECT_EQ(c.Field(Form->MonitorOptions), c.Value) << c.Tag;
        QStringList expected = before;
        // A panel already on the page is not counted twice. The list is sorted before it is
        // compared with placed().
        if (c.Panel && !expected.contains(c.Panel))
            expected << c.Panel;
        expected.sort();
        EXPECT_EQ(placed(0), expected) << c.Tag;
    }
    // These are the items' side effects: ConstVolt is shown, the Japan reactive combo replaces the
    // plain one, captions become Q4 and TAMB, widths are fixed, and the slope height is 250.
    EXPECT_EQ(variants, QList<int>({10}));
    EXPECT_FALSE(Form->findChild<QWidget *>("Group_ConstVolt")->isHidden());
    EXPECT_TRUE(Form->findChild<QWidget *>("Combo_ReactiveMode")->isHidden());
    EXPECT_FALSE(Form->findChild<QWidget *>("Combo_ReactiveModeForJapan")->isHidden());
    EXPECT_EQ(Form->findChild<QLabel *>("Label63")->text(), "Q4");
    EXPECT_EQ(Form->findChild<QLabel *>("Label_TemperTitle24")->text(), "TAMB");
    EXPECT_EQ(panel("Group_UacProtection")->width(), 520);
    EXPECT_EQ(panel("Group_FanFail")->width(), 280);
    EXPECT_EQ(panel("Group_ActivePower")->height(), 250);
    EXPECT_EQ(panel("Group_ActivePower")->tag(), 250);

    // FormClose writes the option file. reclosureTime Rate comes out as 10 although no case set
    // it, and the ActivePower height is stored as 250 plus its name sum.
    Form->FormClose();
    const IniFile options(path("Moonlarks/MonitorSet.VIZ"));
    EXPECT_EQ(options.readString("Reactive", "Sign"), "1");
    EXPECT_EQ(options.readString("Reactive", "CosPhiSet"), "1");
    EXPECT_EQ(options.readString("Write", "Permission"), "1");
    EXPECT_EQ(options.readString("VacProtect", "set"), "2");
    EXPECT_EQ(options.readString("JapanUserSettingMode", "Mode"), "10");
    EXPECT_EQ(options.readString("ActiveSlope", "show"), "1");
    EXPECT_EQ(options.readString("Temperature", "Labe24"), "TAMB");
    EXPECT_EQ(options.readString("reclosureTime", "Rate"), "10");
    EXPECT_EQ(layoutFile(0).readInt("ActivePower", "Height"), 250 + NameSum("ActivePower"));
}

TEST_F(DesignMode, NoSlopeAfterShowSlopeLeavesTheActivePowerPanelAt200) {
    startShown("Moonlarks");
    Layouts->Pop_Click(3041);
    // Tag 3040 after 3041 sets ActiveSlopeShown back to 0 and returns the panel's height and tag
    // to 200.
    Layouts->Pop_Click(3040);
    EXPECT_EQ(panel("Group_ActivePower")->height(), 200);
    EXPECT_EQ(panel("Group_ActivePower")->tag(), 200);
    EXPECT_EQ(Form->MonitorOptions.ActiveSlopeShown, 0);
    // Submenus that carry the click handler do nothing.
    auto fields = [](const MonitorOptionValues &o) {
        return QList<int>({o.ReclosureTimeRate, o.ReactiveSign, o.CosPhiSet, o.InverterState,
                           o.ConstVoltShown, o.JapanUserSettingMode, o.VacProtectMode, o.ActiveSlopeShown,
                           o.LanguageSelectShown, o.ShowAcMode, o.ShowAcTitle, o.ShowGsFacMode,
                           o.ShowQofUMode, o.ReactivePowerMode, o.VersionShowDateCode,
                           o.WritePermissionLocked, o.FanFailOption});
    };
    const QList<int> before = fields(Form->MonitorOptions);
    const QStringList shown = shownPanels();
    // Tags 0, 218, 301 and 12345 must leave every listed option field and every shown panel as
    // before.
    for (int tag : {0, 218, 301, 12345})
        Layouts->Pop_Click(tag);
    EXPECT_EQ(shownPanels(), shown);
    EXPECT_EQ(fields(Form->MonitorOptions), before);
}

TEST_F(DesignMode, PopupMenuOpensOnARightClickOnlyInDesignMode) {
    startShown("Normal");
    auto rightClick = [&] {
        // A right-click at 700, 500 in the page box, given with its matching global point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(700, 500),
                                Form->pageBox(0)->mapToGlobal(QPoint(700, 500)));
        QCoreApplication::sendEvent(Form->pageBox(0), &event);
    };
    rightClick();
    EXPECT_FALSE(Layouts->ScrollPopMenu->isVisible());
    // Only Moonlarks, the design mode here, opens the popup. Switching back to Normal stops it
    // again.
    chooseMode("Moonlarks");
    rightClick();
    EXPECT_TRUE(Layouts->ScrollPopMenu->isVisible());
    Layouts->ScrollPopMenu->hide();
    chooseMode("Normal");
    rightClick();
    EXPECT_FALSE(Layouts->ScrollPopMenu->isVisible());
}

TEST_F(DesignMode, OptionFileLoadsAndWritesBackTheSameKeys) {
    // The profile holds ConstVlot show=5, a Poll01 entry and an unknown Extra section, so the test
    // can see what a round trip keeps.
    const QByteArray options = "[Temperature]\r\nLabel1=Amb\r\nLabe24=T4\r\n[reclosureTime]\r\nRate=100\r\n"
                               "[ConstVlot]\r\nshow=5\r\n[Poll01]\r\nAddr010=33001\r\nType010=1\r\n"
                               "[Extra]\r\nKeep=me\r\n";
    writeMode("Moonlarks", options);
    startShown("Moonlarks");
    EXPECT_EQ(Form->MonitorOptions.ReclosureTimeRate, 100);
    // ConstVlot show=5 loads as 1, and the save writes 1 back.
    EXPECT_EQ(Form->MonitorOptions.ConstVoltShown, 1);
    Form->FormClose();
    const IniFile saved(path("Moonlarks/MonitorSet.VIZ"));
    EXPECT_EQ(saved.readString("Temperature", "Label1"), "Amb");
    // Keys missing from the loaded file are still written: Label2 as empty and Type01 as 0. The
    // unknown Extra section is kept.
    EXPECT_EQ(saved.readString("Temperature", "Label2"), "");
    EXPECT_EQ(saved.readString("Temperature", "Labe24"), "T4");
    EXPECT_EQ(saved.readString("reclosureTime", "Rate"), "100");
    EXPECT_EQ(saved.readString("ConstVlot", "show"), "1");
    EXPECT_EQ(saved.readString("Poll01", "Addr010"), "33001");
    EXPECT_EQ(saved.readString("Poll01", "Type010"), "1");
    EXPECT_EQ(saved.readString("Poll01", "Type01"), "0");
    EXPECT_EQ(saved.readString("Extra", "Keep"), "me");
}

TEST_F(DesignMode, ModeSwitchAppliesTheCaptionAndWidthVariantsOfItsOptions) {
    // Normal and Odd set the same caption options with different nonzero values. Only Normal has a
    // Language Select and an ActiveSlope show.
    writeMode(
        "Normal",
        "[VacProtect]\r\nset=2\r\n[Write]\r\nShowGsFacMode=1\r\nShowQofUMode=1\r\nFanFailOption=1\r\n"
        "ShowAcTitle=1\r\nReactivePowerMode=1\r\n[Language]\r\nSelect=1\r\n[ActiveSlope]\r\nshow=1\r\n");
    writeMode("Odd",
              "[VacProtect]\r\nset=4\r\n[Write]\r\nShowGsFacMode=3\r\nShowQofUMode=7\r\nFanFailOption=5\r\n"
              "ShowAcTitle=2\r\nReactivePowerMode=2\r\n");
    start();
    // The captions and combos are created in their panels so a mode switch has them to change.
    // Both combos start hidden.
    auto *label71 = ensureControl<QLabel>("Group_UacProtection", "Label71");
    auto *label76 = ensureControl<QLabel>("Group_FreqProtection", "Label76");
    auto *label63 = ensureControl<QLabel>("Group_QUCtrl", "Label63");
    auto *output1 = ensureControl<QLabel>("Group_GetAC1", "Label_GetAC1");
    auto *japan = ensureControl<QComboBox>("Group_ReactivePower", "Combo_ReactiveModeForJapan");
    auto *language = ensureControl<QComboBox>("Group_Country", "Combo_LanguageSelect");
    language->hide();
    japan->hide();

    for (const char *mode : {"Normal", "Odd"}) {
        chooseMode(mode);
        // Normal and Odd give the same captions, widths and Japan combo. The language combo shows
        // only in Normal, whose Language Select is 1.
        EXPECT_EQ(language->isHidden(), QLatin1String(mode) == "Odd") << mode;
        EXPECT_EQ(label71->text(), "HV2") << mode;
        EXPECT_EQ(label76->text(), "HF2") << mode;
        EXPECT_EQ(label63->text(), "Q4") << mode;
        EXPECT_EQ(output1->text(), "VAB") << mode;
        EXPECT_EQ(panel("Group_UacProtection")->width(), 520) << mode;
        EXPECT_EQ(panel("Group_FanFail")->width(), 280) << mode;
        EXPECT_FALSE(japan->isHidden()) << mode;
    }
    chooseMode("Normal");
    // ActiveSlope show=1 in Normal gives ActivePower a tag of 250.
    EXPECT_EQ(panel("Group_ActivePower")->tag(), 250);
    writeMode("Plain");
    // Plain is written after start, so it is added to the mode combo by hand.
    Form->Combo_SelectMode->addItem("Plain");
    chooseMode("Plain");
    // An empty option file brings back the default captions, the 255 width, the 200 tag and a
    // hidden language combo.
    EXPECT_EQ(label71->text(), "U High Off:");
    EXPECT_EQ(label76->text(), "F High Off:");
    EXPECT_EQ(output1->text(), "Output 1");
    EXPECT_EQ(panel("Group_UacProtection")->width(), 255);
    EXPECT_EQ(panel("Group_ActivePower")->tag(), 200);
    EXPECT_TRUE(language->isHidden());
}

TEST_F(DesignMode, PollingFollowsThePanelsOnThePageShown) {
    startShown("Moonlarks");
    // Items that keep the poll-item contract: they read only while their panel is shown.
    QStringList reads;
    auto item = [&](const char *name) {
        // With stop equal to 1 the item returns 1 at once. Otherwise it records its panel only
        // while the panel is shown and returns 0.
        return [&reads, this, name](Modbus &, std::uint8_t stop, std::int32_t) {
            if (stop == 1)
                return 1;
            if (!Form->panel(name)->isHidden())
                reads << name;
            return 0;
        };
    };
    Form->RegisterPollItem(PollSlot::Version, item("Group_Version"));
    Form->RegisterPollItem(PollSlot::GetDC1to6, item("Group_GetDC1"));
    Form->RegisterPollItem(PollSlot::Status, item("Group_Status"));
    // The last item of a pass ends the loop and keeps the (unopened) transport as it is.
    Form->RegisterPollItem(PollSlot::RPR_OVGR, [this](Modbus &, std::uint8_t, std::int32_t) {
        Form->KeepPortOpen = 1;
        return 1;
    });
    // One pass clears the record, runs PollLoop once, and returns the panels read in slot order.
    auto pass = [&] {
        reads.clear();
        Form->PollLoop();
        return reads;
    };
    // At first only Version and Status stand on page 0.
    EXPECT_EQ(pass(), QStringList({"Group_Version", "Group_Status"}));
    hover(Form->pageBox(0), {700, 500});
    Layouts->Pop_Click(1061);
    EXPECT_EQ(pass(), QStringList({"Group_Version", "Group_GetDC1", "Group_Status"}));
    // Collapsing Version drops its read from the next pass.
    mouse(panel("Group_Version"), QEvent::MouseButtonDblClick, {120, 110});
    EXPECT_EQ(pass(), QStringList({"Group_GetDC1", "Group_Status"}));
    clickPage(1);
    // Page 1 shows none of these panels, so nothing is read.
    EXPECT_EQ(pass(), QStringList());
}
