// The configuration page installed on the window: rapid shutdown under "Broadcast" through the runner,
// and the window hooks the page plugs in.
#include "pages/family1/config_page.h"
#include "pages/family1/country_list.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace hvn {
namespace {

class ConfigOnWindow : public test::WindowOnLine {
protected:
    void SetUp() override { connectToDevices(2); }
    // The rapid-shutdown panel read from the selected device, as the loop's pass leaves it.
    void readRapidShutdown() {
        // The panel is unhidden first so its poll item runs against the selected device instead of
        // skipping the panel.
        form->panel(QStringLiteral("Group_RapidShutdown"))->setHidden(false);
        auto *page = form->findChild<ConfigPage *>();
        ASSERT_NE(page, nullptr);
        // The poll item is called directly with the form's bus and two zero arguments, and a
        // result of 0 means the pass succeeded, so the radios now hold the word they will merge
        // into.
        ASSERT_EQ(page->item(PollSlot::RapidShutdown)(form->Bus, 0, 0), 0);
    }
    void press(const char *name) {
        // The control is looked up by object name, and the name is streamed into the failure
        // message so a missing control is identified.
        QWidget *w = form->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        test::UserClick(w);
    }
};

// Worked bits: ON sets bit 3 on each device, 0x0005 to 0x000D and 0x0002 to 0x000A, and OFF clears
// it again, so every other bit of each device's own word is kept.
TEST_F(ConfigOnWindow, RapidShutdownUnderBroadcastKeepsEachDevicesDryContactBits) {
    chain.setHolding(1, 48173, 0x0005);
    chain.setHolding(2, 48173, 0x0002);
    // Broadcast is checked and single-send unchecked, so the command goes to both devices.
    form->Radio_CmdBroadcast->setChecked(true);
    form->Radio_SendSingle->setChecked(false);
    readRapidShutdown();
    press("Radio_RapidShutdownON");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48173), std::optional<std::uint16_t>(0x000D));
    EXPECT_EQ(chain.holding(2, 48173), std::optional<std::uint16_t>(0x000A));
    press("Radio_RapidShutdownOFF");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    EXPECT_EQ(chain.holding(1, 48173), std::optional<std::uint16_t>(0x0005));
    EXPECT_EQ(chain.holding(2, 48173), std::optional<std::uint16_t>(0x0002));
    EXPECT_TRUE(shown.Messages.isEmpty());
}

TEST_F(ConfigOnWindow, AnUnreadableDeviceIsNotWrittenAndNamed) {
    chain.setHolding(1, 48173, 0x0005);
    chain.setHolding(2, 48173, 0x0002);
    // Single-send is chosen and ExeSelectInv(1) selects the second device, the one the chain
    // addresses at index 1 below.
    form->Radio_SendSingle->setChecked(true);
    form->ExeSelectInv(1);
    readRapidShutdown();
    // Device 2 no longer answers for 48173 when the runner reads it.
    chain.withDevice(1, [](sim::SimDevice &d) { d.Holding.erase(48173); });
    press("Radio_RapidShutdownON");
    EXPECT_EQ(form->RunPendingCommand(), 0);
    // The register is still absent, so the runner wrote nothing to the device it could not read.
    EXPECT_EQ(chain.holding(2, 48173), std::nullopt);
    EXPECT_EQ(shown.Messages, QStringList{QStringLiteral("Error - Read 48173")});
}

TEST_F(ConfigOnWindow, ChoosingAModeFillsTheCountryChoiceFromItsFile) {
    QFile f(root.path() + "/Standard/CountryList.VIZ");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The blank line and the END line are not items: the combo ends with two entries, and entry 1
    // is Germany.
    f.write("Default\n\nGermany\nEND");
    f.close();
    form->Combo_SelectMode->setCurrentIndex(0);
    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand as a user's
    // choice would.
    emit form->Combo_SelectMode->activated(0);
    auto *combo = form->findChild<QComboBox *>(QStringLiteral("Combo_Country"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Germany"));
}

} // namespace
} // namespace hvn
