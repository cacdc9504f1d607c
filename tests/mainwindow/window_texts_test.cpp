// Texts the window gives its controls, read from the window as it runs: the file tools of the top bar,
// panel titles, and the values of one pass over a device with an unusual run byte and an erased run time.
#include "panels/group_panel.h"
#include "tests/support/run_byte_reply.h"
#include "tests/support/window_on_line.h"

#include <QLabel>
#include <algorithm>

namespace hvn {
namespace {

// Walks up the parent chain from w to the first widget that is a GroupPanel, counting w itself;
// gives null when w is null or no ancestor is a GroupPanel, because the loop stops on null and the
// last cast of null is null.
GroupPanel *panelOf(QWidget *w) {
    while (w && !qobject_cast<GroupPanel *>(w))
        w = w->parentWidget();
    return qobject_cast<GroupPanel *>(w);
}

// Adds nothing of its own; chain, form, createPolledWindow and runPasses all come from
// test::WindowOnLine.
class WindowTexts : public test::WindowOnLine {};

TEST_F(WindowTexts, EveryTextTheWindowShowsIsTheOneItsPartGives) {
    chain.addDevice(sim::SimDevice(1, 3));
    // Dark-current energy 1000 Wh and an erased run time; run byte 2 beside a grid-tied coil.
    for (const auto &[reg, value] : {std::pair{49255, 100}, {49256, 0}, {49257, 0xFFFF}, {49258, 0xFFFF}})
        chain.setInput(1, reg, static_cast<std::uint16_t>(value));
    // Coil 24577 is set false for device 1 before the window exists, so the first pass already
    // reads it.
    chain.setCoil(1, 24577, false);
    chain.addFrameKind(test::runByteReply(2));
    createPolledWindow({QStringLiteral("Group_DarkCurrent")});
    // The settings panel is reached through its label, since the case table names only the label.
    GroupPanel *settings = panelOf(form->findChild<QLabel *>(QStringLiteral("Label_JapanState")));
    // ASSERT rather than EXPECT, because setHidden on a null panel would crash the test.
    ASSERT_NE(settings, nullptr);
    settings->setHidden(false);
    // One pass is enough: every expected value comes from the words set above, read once.
    runPasses(1);

    // Chooses the property compared: a QLabel's text, any widget's tool tip, or a GroupPanel's
    // caption.
    enum class Shown { Text, Hint, Title };
    const struct {
        const char *Name;
        Shown What;
        QString Expected;
    } cases[] = {
        {"Image_SaveGridSet", Shown::Hint, "Save Setting"},
        {"Image_OpenGridSet", Shown::Hint, "Load File & Execute"},
        {"Label_GridSetLog", Shown::Text, "Grid Set(Load/Save)"},
        {"Label_DataLog", Shown::Text, "Datalog"},
        {"Label_QuarterLog", Shown::Text, "Quarter log"},
        {"Group_DeratingRecordsThermal", Shown::Title, "Derating Records for Thermal"},
        {"Group_DeratingRecordsOPV", Shown::Title, "Derating Records for OPV"},
        {"Group_DeratingRecordsVin", Shown::Title, "Derating Records for Vin"},
        {"Group_DeratingRecordsOPVLo", Shown::Title, "Derating Records for OPV_Lo"},
        {"Group_DeratingRecordsPM", Shown::Title, "Derating Records for PM"},
        {"Group_DeratingRecordsPF", Shown::Title, "Derating Records for PF"},
        {"Group_DeratingRecordsRampUp", Shown::Title, "Derating Records for Ramp Up"},
        {"Group_DeratingRecordsOthers", Shown::Title, "Derating Records for Others"},
        {"Group_VIPGain", Shown::Title, QStringLiteral("V\u3001I\u3001P Gain ")},
        {"Label_DarkCurrentEnergy", Shown::Text, "1000"},
        {"Label_DarkCurrentRuntime", Shown::Text, ""},
        {"Label_JapanState", Shown::Text, "??"},
    };
    for (const auto &c : cases) {
        // Names the widget in every failure reported inside this iteration.
        SCOPED_TRACE(c.Name);
        QWidget *w = form->findChild<QWidget *>(QLatin1String(c.Name));
        // A missing name ends the whole test here, so the rows after it go unchecked.
        ASSERT_NE(w, nullptr);
        switch (c.What) {
        case Shown::Text:
            // qobject_cast gives null for a widget that is not a QLabel, so each Text row must
            // name a label; std::string makes gtest print both sides readably.
            EXPECT_EQ(qobject_cast<QLabel *>(w)->text().toStdString(), c.Expected.toStdString());
            break;
        case Shown::Hint:
            EXPECT_EQ(w->toolTip().toStdString(), c.Expected.toStdString());
            break;
        case Shown::Title:
            // Title rows must name GroupPanel widgets for the same reason.
            EXPECT_EQ(qobject_cast<GroupPanel *>(w)->caption().toStdString(), c.Expected.toStdString());
            break;
        }
    }
}

} // namespace
} // namespace hvn
