// With no connection open, a control that would queue a write changes nothing it shows, queues nothing and
// says why, before any access code is asked: the next Connect would empty the slot, so the inverter would
// never get what the control showed. With a connection the same use queues as ever.
#include "pages/family1/config_page.h"
#include "panels/picture_button.h"
#include "sim/chain_file.h"
#include "tests/support/user_click.h"
#include "tests/support/window_on_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace hvn {
namespace {

class ControlsWithoutConnection : public test::WindowOnLine {
public:
    void click(const char *name) const {
        // A picture reports its click itself; a box or radio takes it beside its indicator.
        if (auto *picture = qobject_cast<PictureButton *>(child<QWidget>(name)))
            emit picture->clicked();
        else
            test::UserClick(child<QWidget>(name));
    }
    void press(const char *button) const { child<QPushButton>(button)->click(); }
    void enter(const char *edit, const char *typed) const {
        auto *e = child<QLineEdit>(edit);
        e->setText(QLatin1String(typed));
        emit e->returnPressed();
    }
    // The box pressed (its list opens) and an item chosen in the list, as the list reports it.
    void choose(const char *name, int item) const {
        auto *combo = child<QComboBox>(name);
        ASSERT_GT(combo->count(), item) << name;
        QTest::mousePress(combo, Qt::LeftButton, {}, QPoint(4, combo->height() / 2));
        combo->hidePopup();
        combo->setCurrentIndex(item);
        emit combo->activated(item);
    }

    // What the named widgets show: texts, pictures, colours, checks, choices and whether they can be used.
    std::string look(const std::vector<const char *> &names) const {
        QStringList out;
        for (const char *name : names) {
            const QWidget *w = child<QWidget>(name);
            if (!w)
                continue;
            QString s = QLatin1String(name) + (w->isEnabled() ? " enabled" : " disabled");
            if (const auto *l = qobject_cast<const QLabel *>(w)) {
                const QImage picture = l->pixmap().toImage();
                s +=
                    QStringLiteral(" \"%1\" %2 colour %3 picture %4")
                        .arg(l->text(), l->accessibleName())
                        .arg(static_cast<int>(GetValueColour(l)))
                        .arg(qHashBits(picture.constBits(), static_cast<std::size_t>(picture.sizeInBytes())));
            }
            if (const auto *b = qobject_cast<const QAbstractButton *>(w))
                s += b->isChecked() ? " checked" : " not checked";
            if (const auto *c = qobject_cast<const QComboBox *>(w))
                s += QStringLiteral(" item %1 \"%2\"").arg(c->currentIndex()).arg(c->currentText());
            s += " text " + w->palette().color(QPalette::Text).name();
            out << s;
        }
        return out.join(QLatin1Char('\n')).toStdString();
    }
    bool queued() const {
        const PendingCommandRecord &cmd = form->Bus.PendingCommand;
        return cmd.Command != 0 || !cmd.noStringToggles();
    }

protected:
    void SetUp() override {
        const std::string text =
            "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\nMap=family2.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        chain.addDevice(devices.at(0));
        root.writeProfile({QStringLiteral("[InvExist]"), QStringLiteral("ID1=3"),
                           QStringLiteral("[AccessCode]"), QStringLiteral("Family1=9826")});
        root.addModeFolder(QStringLiteral("Standard"));
    }
    // A window in a monitor mode (not design mode, no code entered) with every page's controls built.
    void newWindow() {
        createPolledWindow({QStringLiteral("Group_PVArrayWiring"), QStringLiteral("Group_Status")});
        listDevice1ForConnect();
        form->ConfigRoot = QDir(root.path()).absolutePath() + QLatin1Char('/'); // where the codes are
        form->buildDeferredParts();
        // The mode folder has no country list: the built-in one is offered.
        form->findChild<ConfigPage *>()->LoadCountryList(form->ConfigRoot + QStringLiteral("Standard"));
        form->Hooks.CountryListInit();
        auto *kind = child<QComboBox>("Combo_PollType01");
        kind->setCurrentIndex(2); // a holding register
        child<QLineEdit>("Edit_PollAddr01")->setText(QStringLiteral("1000"));
    }
};

struct ControlUse {
    const char *What;
    std::vector<const char *> Looked; // the control, its partners and the labels its write paints
    std::function<void(ControlsWithoutConnection &)> Use;
};

std::vector<ControlUse> controlUses() {
    using W = ControlsWithoutConnection;
    return {
        {"remote switch picture", {"Image_InvRemote"}, [](W &w) { w.click("Image_InvRemote"); }},
        {"radio",
         {"Radio_GroundCurrON", "Radio_GroundCurrOFF"},
         [](W &w) { w.click("Radio_GroundCurrOFF"); }},
        {"check box", {"Check_ConstVolt"}, [](W &w) { w.click("Check_ConstVolt"); }},
        {"combo choice",
         {"Combo_EPO1_Mode", "Label_EPO1_Mode"},
         [](W &w) { w.choose("Combo_EPO1_Mode", 1); }},
        {"country choice", {"Combo_Country", "Label_Country"}, [](W &w) { w.choose("Combo_Country", 1); }},
        {"choice shown in the box's own text",
         {"Combo_JapanPowerManage"},
         [](W &w) { w.choose("Combo_JapanPowerManage", 1); }},
        {"button", {"Btn_Unlock", "Label_WarningOccur"}, [](W &w) { w.press("Btn_Unlock"); }},
        {"typed value with Return", {"Label_ConstVolt"}, [](W &w) { w.enter("Edit_ConstVolt", "24.9"); }},
        {"typed value with its own limits",
         {"Label_FHighOFFSlow"},
         [](W &w) { w.enter("Edit_FHighOFFSlow", "60"); }},
        {"typed value that asks an access code",
         {"Label_MaxPower"},
         [](W &w) { w.enter("Edit_MaxPower", "3000"); }},
        {"typed value of a user poll row", {"Label_PollVal01"}, [](W &w) { w.enter("Edit_PollVal01", "7"); }},
        {"string switch picture", {"Image_StringSwitch1"}, [](W &w) { w.click("Image_StringSwitch1"); }},
        {"clock picture", {"Label_SyncClock"}, [](W &w) { w.click("Image_SyncClock"); }},
        {"setting file picture (asks an access code)",
         {"Image_OpenGridSet", "Label_GridSetLog"},
         [](W &w) { w.click("Image_OpenGridSet"); }},
        {"energy clone button",
         {"Btn_ReadEnergy", "Btn_WriteEnergy"},
         [](W &w) { w.press("Btn_ReadEnergy"); }},
    };
}

TEST_F(ControlsWithoutConnection, AControlThatWouldQueueAWriteSaysSoAndShowsNothingItDidNotReach) {
    for (const ControlUse &c : controlUses()) {
        SCOPED_TRACE(c.What);
        newWindow();
        shown.Messages.clear();
        shown.Prompts.clear();
        const std::string before = look(c.Looked);

        c.Use(*this);

        EXPECT_EQ(look(c.Looked), before);
        EXPECT_FALSE(queued());
        EXPECT_EQ(shown.Messages.join(QLatin1Char('|')).toStdString(), "Please Connect to Inverters first");
        EXPECT_EQ(shown.Prompts.size(), 0); // no access code asked
        EXPECT_TRUE(link.Serial->Writes.empty());
    }
}

// The same use inside a connection's pass, once its panels have read: it queues, with no such message.
TEST_F(ControlsWithoutConnection, WithAConnectionTheSameControlQueues) {
    for (const ControlUse &c : controlUses()) {
        SCOPED_TRACE(c.What);
        newWindow();
        shown.Inputs = {QStringLiteral("9826")};
        bool queuedInPass = false;
        betweenPasses = [&](int) {
            shown.Messages.clear();
            c.Use(*this);
            queuedInPass = queued();
        };
        form->Combo_COM->setEditText(QStringLiteral("sim"));
        passes = 0;
        lastPass = 1;
        form->OpenPortClick();

        EXPECT_TRUE(queuedInPass) << shown.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(shown.Messages.contains(QStringLiteral("Please Connect to Inverters first")));
    }
}

} // namespace
} // namespace hvn
