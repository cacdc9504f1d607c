/*
 * Tests the caption and width routines of layout/variants on a bare widget tree, plus one
 * full-window test of option values outside the known ones. Controls builds named QLabel and
 * QGroupBox children under one root, and each Apply routine finds them by object name. Each test
 * applies several variant numbers in turn to the same controls and reads back texts, widths and
 * visibility. The order matters, because every call acts on what the previous call left. The last
 * test drives a LayoutWindow through mode choices, a combo pick and an edit, then checks the
 * queued bus command, the display text and the mode file.
 */
#include "layout/variants.h"
#include "layout_window.h"
#include "panels/reactive_sign.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace hvn;

namespace {

// A window stand-in holding the named controls the routines act on, with the design's captions.
class Controls {
public:
    // Root is the Qt parent of every label and box made below, so they are deleted with it.
    Controls() : Root(std::make_unique<QWidget>()) {}
    // Every label starts as "design", a caption none of the expected sets contains.
    QLabel *label(const QString &name, const QString &text = "design") {
        auto *l = new QLabel(text, Root.get());
        l->setObjectName(name);
        return l;
    }
    // Boxes get height 100 and the given width, so width() reads back only what a routine set.
    QWidget *box(const QString &name, int width) {
        auto *w = new QGroupBox(Root.get());
        w->setObjectName(name);
        w->resize(width, 100);
        return w;
    }
    // The name must belong to a QLabel under Root, because the lookup result is used without a
    // check.
    QString text(const QString &name) const { return Root->findChild<QLabel *>(name)->text(); }
    int width(const QString &name) const { return Root->findChild<QWidget *>(name)->width(); }
    // isHidden reads the widget's own flag, so this works although Root is never shown; isVisible
    // would be false for every child here.
    bool shown(const QString &name) const { return !Root->findChild<QWidget *>(name)->isHidden(); }
    QWidget *root() const { return Root.get(); }

private:
    std::unique_ptr<QWidget> Root;
};

// Listed in the order of each expected caption set below, which texts() keeps.
const char *const FreqLabels[] = {"Label76",  "Label80",  "Label85",  "Label103", "Label113", "Label114",
                                  "Label100", "Label101", "Label102", "Label108", "Label111", "Label116"};
const char *const VoltLabels[] = {"Label71", "Label78", "Label82",  "Label87",  "Label90",
                                  "Label92", "Label94", "Label95",  "Label96",  "Label97",
                                  "Label98", "Label99", "Label594", "Label601", "Label603"};

// Reads names[0] to names[n-1] in order, so n must not exceed the array's length.
QStringList texts(const Controls &c, const char *const *names, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << c.text(QString::fromLatin1(names[i]));
    return out;
}

} // namespace

TEST(CaptionVariants, FrequencyProtectionCaptionSets) {
    Controls c;
    for (const char *name : FreqLabels)
        c.label(name);
    const QStringList set0 = {"F High Off:",      "F High Off Time:",      "F High On:",
                              "F High Off Slow:", "F High Off Slow Time:", "F High On Slow:",
                              "F Low Off:",       "F Low Off Time:",       "F Low On:",
                              "F Low Off Slow:",  "F Low Off Slow Time:",  "F Low On Slow:"};
    const QStringList set1 = {"HF2", "HF2T", "HF2H", "HF1", "HF1T", "HF1H",
                              "LF2", "LF2T", "LF2H", "LF1", "LF1T", "LF1H"};
    const QStringList set2 = {"OF2", "Maximun trip time", "CO", "OF1", "Maximun trip time", "CO",
                              "UF2", "Maximun trip time", "CO", "UF1", "Maximun trip time", "CO"};
    ApplyFreqProtectionCaptions(c.root(), 2);
    EXPECT_EQ(texts(c, FreqLabels, 12), set2);
    ApplyFreqProtectionCaptions(c.root(), 3); // unknown: the captions stay
    EXPECT_EQ(texts(c, FreqLabels, 12), set2);
    // Set 1 is applied over set 2 and set 0 over set 1, so each check shows that no caption of the
    // earlier set lingers.
    ApplyFreqProtectionCaptions(c.root(), 1);
    EXPECT_EQ(texts(c, FreqLabels, 12), set1);
    ApplyFreqProtectionCaptions(c.root(), 0);
    EXPECT_EQ(texts(c, FreqLabels, 12), set0);
}

TEST(CaptionVariants, VoltageProtectionModesSetWidthsCaptionsAndSecondStage) {
    Controls c;
    for (const char *name : VoltLabels)
        c.label(name);
    // The group and its title label start at 400, a width no mode sets, so each case's width comes
    // from the call.
    c.box("Group_UacProtection", 400);
    c.label("Label_UacProtection")->resize(400, 20);
    // The second-stage box starts hidden and holds a caption that is checked at the end.
    QWidget *stage2 = c.box("GroupBox39", 200);
    auto *stage2Caption = new QLabel("U High Off Slow 2:", stage2);
    stage2->hide();

    struct Case {
        int Mode;
        int Width;
        const char *First; // caption of Label71
        const char *Last;  // caption of Label603
        bool Stage2Shown;
    };
    // Mode 0 leaves the second stage as mode 1 left it; modes 2 and 3 hide it.
    const Case cases[] = {
        {1, 520, "U High Off:", "U Low On Slow 2:", true},
        {0, 255, "U High Off:", "U Low On Slow 2:", true},
        {2, 520, "HV2", "LV2H", false},
        {0, 255, "U High Off:", "U Low On Slow 2:", false},
        {3, 520, "OV2", "CO", false},
    };
    for (const Case &k : cases) {
        ApplyVacProtectMode(c.root(), k.Mode);
        // Modes 1 to 3 give 520 and mode 0 gives 255, and the group and its label always take the
        // same width.
        EXPECT_EQ(c.width("Group_UacProtection"), k.Width) << k.Mode;
        EXPECT_EQ(c.width("Label_UacProtection"), k.Width) << k.Mode;
        EXPECT_EQ(c.text("Label71"), k.First) << k.Mode;
        EXPECT_EQ(c.text("Label603"), k.Last) << k.Mode;
        EXPECT_EQ(!stage2->isHidden(), k.Stage2Shown) << k.Mode;
    }
    // After the last case, mode 3, the whole set of fifteen captions is checked, not only the
    // first and last.
    EXPECT_EQ(texts(c, VoltLabels, 15),
              QStringList({"OV2", "Maximun trip time", "CO", "OV1", "Maximun trip time", "CO", "UV3",
                           "Maximun trip time", "CO", "UV1", "Maximun trip time", "CO", "UV2",
                           "Maximun trip time", "CO"}));
    ApplyVacProtectMode(c.root(), 4); // unknown: nothing changes
    EXPECT_EQ(c.width("Group_UacProtection"), 520);
    EXPECT_EQ(c.text("Label71"), "OV2");
    // None of the calls above changed the caption inside GroupBox39.
    EXPECT_EQ(stage2Caption->text(), "U High Off Slow 2:");
}

TEST(CaptionVariants, QofUCaptionSets) {
    Controls c;
    const char *names[] = {"Label63", "Label70", "Label75", "Label74", "Label79", "Label77"};
    for (const char *n : names)
        c.label(n);
    ApplyQofUCaptions(c.root(), 1);
    EXPECT_EQ(texts(c, names, 6), QStringList({"Q4", "Q1", "V4", "V1", "V3", "V2"}));
    ApplyQofUCaptions(c.root(), 2);
    // Variants 1 and 2 give the same short captions.
    EXPECT_EQ(texts(c, names, 6), QStringList({"Q4", "Q1", "V4", "V1", "V3", "V2"}));
    // Variant 0 brings back the long captions over the short ones.
    ApplyQofUCaptions(c.root(), 0);
    EXPECT_EQ(texts(c, names, 6),
              QStringList({"Q_Vmax", "Q_Vmin", "Vmax", "Vmin", "Upper(V2)", "Lower(V1)"}));
}

TEST(CaptionVariants, FanFailWidthsFollowTheOption) {
    Controls c;
    c.box("Group_FanFail", 100);
    c.label("Label_FanFailTitle")->resize(100, 20);
    c.box("Group_FanInt", 100);
    c.box("Group_FanOut", 100);
    struct Case {
        int Option, Panel, Title, Inner, Outer;
    };
    // Options 1 and 5 give the wide widths and 0 and -1 the narrow ones. In the narrow layout the
    // title is 5 wider than its group, 155 against 150.
    const Case cases[] = {
        {1, 280, 280, 265, 265}, {5, 280, 280, 265, 265}, {0, 150, 155, 140, 140}, {-1, 150, 155, 140, 140}};
    for (const Case &k : cases) {
        ApplyFanFailWidths(c.root(), k.Option);
        EXPECT_EQ(c.width("Group_FanFail"), k.Panel) << k.Option;
        EXPECT_EQ(c.width("Label_FanFailTitle"), k.Title) << k.Option;
        EXPECT_EQ(c.width("Group_FanInt"), k.Inner) << k.Option;
        EXPECT_EQ(c.width("Group_FanOut"), k.Outer) << k.Option;
    }
}

TEST(CaptionVariants, OutputAndVoltageTitles) {
    Controls c;
    for (const char *n : {"Label_GetAC1", "Label_GetAC2", "Label_GetAC3", "Label19", "Label153", "Label54"})
        c.label(n);
    const char *perPhase[] = {"Label_VacR_Out",
                              "Label_VacR_GridRed",
                              "Label_VacR_OutRed",
                              "Label_FacR_Red",
                              "Label45",
                              "Label46",
                              "Label227",
                              "Label_VacS_Out",
                              "Label_VacS_GridRed",
                              "Label_VacS_OutRed",
                              "Label_FacS_Red",
                              "Label157",
                              "Label158",
                              "Label241",
                              "Label_VacT_Out",
                              "Label_VacT_GridRed",
                              "Label_VacT_OutRed",
                              "Label_FacT_Red",
                              "Label64",
                              "Label65",
                              "Label244"};
    // The per-phase labels start hidden, so the voltage cases show which variants reveal them.
    for (const char *n : perPhase)
        c.label(n)->hide();

    ApplyOutputTitles(c.root(), 1);
    // The three titles are joined so that one check covers all of them: VAB, VBC and VAC.
    EXPECT_EQ(c.text("Label_GetAC1") + c.text("Label_GetAC2") + c.text("Label_GetAC3"), "VABVBCVAC");
    ApplyOutputTitles(c.root(), 2);
    // Only the third title is checked for variant 2.
    EXPECT_EQ(c.text("Label_GetAC3"), "VAC");
    ApplyOutputTitles(c.root(), 0);
    EXPECT_EQ(c.text("Label_GetAC1") + c.text("Label_GetAC2") + c.text("Label_GetAC3"),
              "Output 1Output 2Output 3");

    struct Case {
        int Variant;
        const char *Title;
        bool PerPhaseShown;
    };
    // The cases run in order on the same labels. Variant 7 shows the per-phase labels after 2 did,
    // and -1, 1 and 0 then hide them again while giving their own title.
    const Case cases[] = {{2, "Voltage(L-N)", true},
                          {7, "Voltage(L-N)", true},
                          {-1, "Voltage", false},
                          {1, "Voltage(L-L)", false},
                          {0, "Voltage(L-N)", false}};
    for (const Case &k : cases) {
        ApplyVoltageTitles(c.root(), k.Variant);
        for (const char *n : {"Label19", "Label153", "Label54"})
            EXPECT_EQ(c.text(n), k.Title) << k.Variant;
        for (const char *n : perPhase)
            EXPECT_EQ(c.shown(n), k.PerPhaseShown) << k.Variant << n;
    }
}

namespace {

class OptionValuesBeyondTheKnown : public hvn::test::LayoutWindow {
protected:
    template <class W> W *control(const char *name) const {
        auto *w = Form->findChild<W *>(QLatin1String(name));
        // A missing name is recorded as a failure, but null is still returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The user's pick of a combo item by its text.
    void pick(QComboBox *combo, const QString &item) {
        const int k = combo->findText(item);
        ASSERT_GE(k, 0) << item.toStdString();
        combo->setCurrentIndex(k);
        emit combo->activated(k);
    }
};

} // namespace

// A hand-edited user-setting variant or sign beyond the known values acts as the known value it stands
// for (the normal variant, sign 1) after a mode with the extended variant, and the file keeps it.
TEST_F(OptionValuesBeyondTheKnown, ActAsTheKnownValueAndStayInTheFileAsWritten) {
    // Extend sets variant 3 and sign 0 and is chosen before each odd mode, so every odd mode
    // starts from the same state.
    writeMode("Extend", "[JapanUserSettingMode]\r\nMode=3\r\n[Reactive]\r\nSign=0\r\n");
    const struct {
        const char *Mode;
        QByteArray Options;
    } odd[] = {{"Odd4", "[JapanUserSettingMode]\r\nMode=4\r\n[Reactive]\r\nSign=2\r\n"},
               {"OddMinus", "[JapanUserSettingMode]\r\nMode=-1\r\n[Reactive]\r\nSign=-1\r\n"},
               {"Odd99", "[JapanUserSettingMode]\r\nMode=99\r\n[Reactive]\r\nSign=7\r\n"}};
    // The odd modes hold variants 4, -1 and 99 and signs 2, -1 and 7.
    for (const auto &o : odd)
        writeMode(o.Mode, o.Options);
    start();
    for (const auto &o : odd) {
        SCOPED_TRACE(o.Mode);
        chooseMode("Extend");
        chooseMode(o.Mode);
        // The "(N)" title shows that the odd variant is treated as the normal variant.
        EXPECT_EQ(control<QLabel>("Label_JapanUserSet")->text().toStdString(), "Japan User Setting(N)");
        auto *ufr60 = control<QComboBox>("Combo_JapUFR60");
        ASSERT_NE(ufr60, nullptr);
        EXPECT_EQ(ufr60->count(), 26);
        EXPECT_EQ(ufr60->itemText(0).toStdString(), "57");

        // On a line, where a choice queues its write (the next mode choice is made off the line again).
        Form->ConnectionOpen = true;
        // The answer used if the choice prompts for a code.
        Dialogs.Inputs = {QStringLiteral("9743")};
        Form->Bus.PendingCommand.clear();
        // The pick only queues the command; its address and value are read back without being
        // sent.
        pick(ufr60, QStringLiteral("58.2"));
        EXPECT_EQ(Form->Bus.PendingCommand.Address, 25348);
        EXPECT_EQ(Form->Bus.PendingCommand.Value, 12);

        Form->Bus.PendingCommand.clear();
        // The range list is set to its first entry before the edit is typed.
        control<hvn::IndCapSelector>("List_CosRange")->setTopIndex(0);
        auto *fixCos = control<QLineEdit>("Edit_FixCos");
        ASSERT_NE(fixCos, nullptr);
        fixCos->clear();
        QTest::keyClicks(fixCos, QStringLiteral("0.90"));
        QTest::keyClick(fixCos, Qt::Key_Return);
        EXPECT_EQ(Form->Bus.PendingCommand.Address, 33617);
        // The cast keeps the low 16 bits. 0xFFA6 is 65536 - 90, so the value queued is -90: 0.90
        // in hundredths, with a minus sign.
        EXPECT_EQ(static_cast<std::uint16_t>(Form->Bus.PendingCommand.Value), 0xFFA6) << "Ind 0.90 as sign 1";
        Form->Bus.PendingCommand.clear();
        Form->ConnectionOpen = false;
        // The display begins "Ind- ", as it does under sign 1.
        EXPECT_EQ(Form->DisplayOptionsText().left(5).toStdString(), "Ind- ");
        // The file's bytes are exactly what was written, so the odd values are not replaced by the
        // known ones they act as.
        EXPECT_EQ(readFile(QStringLiteral("%1/MonitorSet.VIZ").arg(o.Mode)), o.Options);
    }
    // No message was shown in any of the three modes.
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join("; ").toStdString();
}
