// The elements the storage pages add to the panel descriptions: times of day, filtered serial numbers,
// the degree suffix, and writers that post a computed word with a second word and two red labels.
#include "link/command_codes.h"
#include "panels/identity_text.h"
#include "tests/panels/panel_fixture.h"

#include <QPushButton>

namespace hvn {
namespace {

// Mimics a Modbus read reply: byte 2 holds the byte count and the data starts at byte 3. Filling
// with zeros first keeps one case's bytes from leaking into the next.
void loadBytes(Modbus &bus, const std::vector<std::uint8_t> &bytes) {
    bus.ResponseBuffer.fill(0);
    bus.ResponseBuffer[2] = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bus.ResponseBuffer[3 + i] = bytes[i];
}

TEST_F(PanelFixture, TimesOfDaySerialsAndDegreesDecodeAsShown) {
    const QString l = QStringLiteral("Label_A");
    const struct {
        const char *What;
        FieldDecode Field;
        std::vector<std::uint8_t> Bytes;
        QString Expected;
    } cases[] = {
        {"half past nine", field(l, 0, RawKind::U16, TextForm::HourMinute), {0x03, 0xA2}, "09:30"},
        {"midnight", field(l, 0, RawKind::U16, TextForm::HourMinute), {0, 0}, "00:00"},
        {"five digits", field(l, 0, RawKind::U16, TextForm::HourMinute), {0x30, 0x39}, "123:45"},
        {"serial: blank, small letters, NUL, dash dropped",
         serialField(l, 0, 8),
         {'A', 'B', '1', '2', ' ', 'c', 0, '-'},
         "AB12"},
        {"serial after a NUL goes on", serialField(l, 0, 4), {0, 'Z', '@', '['}, "Z@"},
        {"serial of NULs", serialField(l, 0, 4), {0, 0, 0, 0}, ""},
        {"degrees",
         field(l, 0, RawKind::S16, TextForm::Integer, Factor::One, DegreeSuffix()),
         {0xFF, 0xF6},
         QStringLiteral("-10 ") + QChar(0xB0) + "C"},
    };
    for (const auto &c : cases) {
        loadBytes(bus, c.Bytes);
        // The word count is half the byte count, so the 8-byte serial spans four words.
        const BlockWords w{&bus, static_cast<int>(c.Bytes.size() / 2), 0};
        EXPECT_EQ(FieldText(c.Field, w, WindowScaleFactors{}, 0), std::optional<QString>(c.Expected))
            << c.What;
    }
}

TEST_F(PanelFixture, AComputedWriterPostsBothWordsAndPaintsBothLabels) {
    Cells cells(QStringLiteral("Group_Test"));
    cells.add(cell(CellKind::Button, QStringLiteral("Btn_Set"), QStringLiteral("Set"), 5, 0));
    ASSERT_TRUE(BuildPanelControls(cells.done(), panel));
    // Captured by reference, so Compute reads whatever value start has when the writer fires.
    std::uint16_t start = 630;
    ControlWriter w = commandWriter(QStringLiteral("Btn_Set"), Trigger::Click,
                                    PendingCommandCode::WriteRegisterPair, QStringLiteral("Label_A"));
    // Without SetsAddress the writer would not supply Address 25637 to the posted command.
    w.SetsAddress = true;
    w.Address = 25637;
    w.From = ValueFrom::Computed;
    w.Compute = [&start] { return start; };
    w.Value2 = [] { return std::uint16_t{1800}; };
    w.RedLabel2 = QStringLiteral("Label_B");
    PanelWriters writers({w}, &root, bus, context());
    // A click on the button posts one command with both words and marks both red labels.
    QTest::mouseClick(root.findChild<QPushButton *>(QStringLiteral("Btn_Set")), Qt::LeftButton);
    EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegisterPair);
    EXPECT_EQ(bus.PendingCommand.Address, 25637);
    EXPECT_EQ(bus.PendingCommand.Value, 630);
    EXPECT_EQ(bus.PendingCommand.Value2, 1800);
    EXPECT_EQ(GetValueColour(label("Label_A")), ValueColour::Red);
    EXPECT_EQ(GetValueColour(label("Label_B")), ValueColour::Red);
    start = 2330; // computed at the click, not when bound
    // Writer index 0 is posted again directly, showing that the computed word is taken at each
    // post.
    EXPECT_TRUE(writers.post(0));
    EXPECT_EQ(bus.PendingCommand.Value, 2330);
}

} // namespace
} // namespace hvn
