// The controls that the layout side addresses by name exist once the configuration panels are built, so
// the caption and width variants and the language switch reach them.
#include "layout/variants.h"
#include "tests/pages/family1_fixture.h"

namespace hvn {
namespace {

// The layout variants and the language switch look up each of these names, so each must exist
// under root once the panels are built. An empty missingNames() covers the page's own lookups.
TEST_F(ConfigPageTest, EveryNameTheLayoutSideAndThePageUseResolves) {
    QStringList names = {"Label_UacProtection",  "GroupBox39",          "Label_FanFailTitle",
                         "Group_FanInt",         "Group_FanOut",        "Label_ShowLang",
                         "Label_LanguageSelect", "Combo_LanguageSelect"};
    for (const char *caption :
         {"Label71",  "Label78",  "Label82",  "Label87",  "Label90",  "Label92",  "Label94",
          "Label95",  "Label96",  "Label97",  "Label98",  "Label99",  "Label594", "Label601",
          "Label603", "Label76",  "Label80",  "Label85",  "Label103", "Label113", "Label114",
          "Label100", "Label101", "Label102", "Label108", "Label111", "Label116"})
        names << QLatin1String(caption);
    for (const QString &name : names)
        EXPECT_NE(root.findChild<QWidget *>(name), nullptr) << name.toStdString();
    EXPECT_EQ(page->missingNames(), QStringList());
}

// Mode 2 recaptions Label71 as "HV2", widens Group_UacProtection to 520 and hides GroupBox39. The
// frequency captions and fan-fail widths likewise land on the built widgets.
TEST_F(ConfigPageTest, VariantsApplyToTheBuiltPanels) {
    ApplyVacProtectMode(&root, 2);
    EXPECT_EQ(text(QStringLiteral("Label71")), QStringLiteral("HV2"));
    EXPECT_EQ(widget(QStringLiteral("Group_UacProtection"))->width(), 520);
    EXPECT_TRUE(widget(QStringLiteral("GroupBox39"))->isHidden());
    ApplyFreqProtectionCaptions(&root, 2);
    EXPECT_EQ(text(QStringLiteral("Label103")), QStringLiteral("OF1"));
    ApplyFanFailWidths(&root, 0);
    EXPECT_EQ(widget(QStringLiteral("Group_FanInt"))->width(), 140);
    EXPECT_EQ(widget(QStringLiteral("Edit_FHighOFFSlow"))->toolTip(), QStringLiteral("Max: 65Hz"));
}

} // namespace
} // namespace hvn
