// The Q(U), cos phi(P) and Q(P) curve panels, row by row: every value label shows the word of its own
// register, and every writer queues its own register. Each register holds a word no other row holds, so a
// row moved to a neighbouring register or word shows or writes a value it must not.
#include "link/command_codes.h"
#include "tests/pages/family1_ctrl_fixture.h"

#include <deque>

namespace hvn {
namespace {

// One value label: the register behind it, the word the device holds there and the text shown
// (ReactiveSign 0: positive words are "Ind").
struct LabelRow {
    const char *Label;
    int Register;
    // Kept as a 16-bit word, so negative values appear as their two's complement, for example
    // 0xFFF4 for -12.
    std::uint16_t Word;
    QString Text;
};

// One writer: what is typed (or the combo item), the Ind/Cap selector scrolled to "Ind" first, and the
// register and word queued.
struct WriterRow {
    const char *Control;
    const char *Typed;
    const char *Selector;
    int Register;
    std::uint16_t Word;
};

class CurvePanels : public ControlPageTest {
public:
    // Writes every row's word into device 1, runs one poll of slot, then checks each label;
    // cosPhiSet goes to options and selects which cos phi registers are used.
    void expectLabels(PollSlot slot, int cosPhiSet, const std::vector<LabelRow> &rows) {
        options(0, cosPhiSet);
        for (const LabelRow &r : rows)
            chain.setHolding(1, r.Register, r.Word);
        ASSERT_EQ(poll(slot), 0);
        for (const LabelRow &r : rows)
            EXPECT_EQ(text(QLatin1String(r.Label)), r.Text) << r.Label << " from " << r.Register;
    }
    void expectWriters(int cosPhiSet, const std::vector<WriterRow> &rows) {
        options(0, cosPhiSet);
        for (const WriterRow &r : rows) {
            SCOPED_TRACE(r.Control);
            // Cleared per row, so a writer that queues nothing cannot pass on the previous row's
            // command.
            bus.PendingCommand.clear();
            if (r.Selector)
                select(QLatin1String(r.Selector), 0);
            act(QLatin1String(r.Control), QLatin1String(r.Typed));
            EXPECT_EQ(bus.PendingCommand.Command, PendingCommandCode::WriteRegister);
            EXPECT_EQ(bus.PendingCommand.Address, r.Register);
            // The cast compares the queued value as a 16-bit word, which is how the table holds
            // it.
            EXPECT_EQ(static_cast<std::uint16_t>(bus.PendingCommand.Value), r.Word);
        }
    }
};

// "%i" of a tenth-percent word as FormatScaledInt(v, 10) gives it, for the positive words used here.
QString tenths(int v) {
    // Example: 231 gives "23.1%"; a negative v would give a negative digit after the point, hence
    // positive words only.
    return QStringLiteral("%1.%2%").arg(v / 10).arg(v % 10);
}

TEST_F(CurvePanels, QofUShowsEachRegisterInItsOwnLabel) {
    // Words 0, 1 and 9 to 11 of the block are not shown here.
    for (int reg = 33624; reg <= 33637; ++reg)
        chain.setHolding(1, reg, 0);
    // Each row's word differs from every other row's, so a label read from a neighbouring register
    // shows the wrong text; 0xFFF4 is -12, shown as "Cap 12%".
    expectLabels(PollSlot::QUCtrl, 0,
                 {
                     {"Label_KvarUp", 33626, 11, "Ind 11%"},
                     {"Label_KvarLow", 33627, 0xFFF4, "Cap 12%"},
                     {"Label_UacMin", 33628, 2071, "207.1 V"},
                     {"Label_UacMax", 33629, 2532, "253.2 V"},
                     {"Label_UacLow", 33630, 2103, "210.3 V"},
                     {"Label_UacUp", 33631, 2404, "240.4 V"},
                     {"Label_Hystersis", 33632, 55, "5.5 V"},
                     {"Label_UacLockIn", 33636, 16, "16 %"},
                     {"Label_UacLockOut", 33637, 17, "17 %"},
                     {"Label_ResponseDelay", 33638, 1900, "19 sec"},
                 });
}

TEST_F(CurvePanels, QofUWritersQueueTheirOwnRegisters) {
    // The combo item "7" queues 700, in step with the label reading 1900 as "19 sec".
    expectWriters(0, {
                         {"Edit_KvarUp", "21", "List_KvarUp", 33626, 21},
                         {"Edit_KvarLow", "22", "List_KvarLow", 33627, 22},
                         {"Edit_UacMin", "207.1", nullptr, 33628, 2071},
                         {"Edit_UacMax", "253.2", nullptr, 33629, 2532},
                         {"Edit_UacLow", "210.3", nullptr, 33630, 2103},
                         {"Edit_UacUp", "240.4", nullptr, 33631, 2404},
                         {"Edit_Hystersis", "5.5", nullptr, 33632, 55},
                         {"Edit_UacLockIn", "16", nullptr, 33636, 16},
                         {"Edit_UacLockOut", "17", nullptr, 33637, 17},
                         {"Combo_ResponseDelay", "7", nullptr, 33638, 700},
                     });
}

// With cosPhiSet 0 the cos limits come from 33619/33620 in hundredths (0xFFA4 is -92, "Cap 0.92");
// with 1 from 48796/48797 in thousandths (0xFC52 is -942, "Cap 0.942").
TEST_F(CurvePanels, CosPhiOfPShowsEachRegisterInItsOwnLabel) {
    const std::vector<LabelRow> common = {
        {"Label_PowerLow", 33621, 33, "33 %"},
        {"Label_PowerUp", 33622, 44, "44 %"},
        {"Label_CosLockInVolt", 48786, 2205, "220.5 V"},
        {"Label_CosLockOutVolt", 48787, 2316, "231.6 V"},
    };
    std::vector<LabelRow> hundredths = common;
    hundredths.push_back({"Label_CosUp", 33619, 91, "Ind 0.91"});
    hundredths.push_back({"Label_CosLow", 33620, 0xFFA4, "Cap 0.92"});
    expectLabels(PollSlot::CosPCtrl, 0, hundredths);
    std::vector<LabelRow> thousandths = common;
    thousandths.push_back({"Label_CosUp", 48796, 931, "Ind 0.931"});
    thousandths.push_back({"Label_CosLow", 48797, 0xFC52, "Cap 0.942"});
    expectLabels(PollSlot::CosPCtrl, 1, thousandths);
}

TEST_F(CurvePanels, CosPhiOfPWritersQueueTheirOwnRegisters) {
    const std::vector<WriterRow> common = {
        {"Edit_PowerUp", "31", nullptr, 33622, 31},
        {"Edit_PowerLow", "32", nullptr, 33621, 32},
        {"Edit_CosLockInVolt", "220.5", nullptr, 48786, 2205},
        {"Edit_CosLockOutVolt", "231.6", nullptr, 48787, 2316},
    };
    std::vector<WriterRow> hundredths = common;
    hundredths.push_back({"Edit_CosUp", "0.91", "List_CosUp", 33619, 91});
    hundredths.push_back({"Edit_CosLow", "0.92", "List_CosLow", 33620, 92});
    expectWriters(0, hundredths);
    std::vector<WriterRow> thousandths = common;
    thousandths.push_back({"Edit_CosUp", "0.931", "List_CosUp", 48796, 931});
    thousandths.push_back({"Edit_CosLow", "0.942", "List_CosLow", 48797, 942});
    expectWriters(1, thousandths);
}

// The Q(P) registers of both curves: (control, register of the first curve, register of the second).
struct CurveRegister {
    const char *Control; // name in the first curve; the second's adds "_247"
    int First;
    int Second;
};

// Rows 2+2k and 3+2k are Pk and Qk; each second-curve register lies 39 above its first-curve one.
const CurveRegister QofPRegisters[] = {
    {"Combo_QofP_Mode", 48826, 48865}, {"Edit_QofP_SetPoint", 48827, 48866}, {"Edit_QofP_P0", 48828, 48867},
    {"Edit_QofP_Q0", 48829, 48868},    {"Edit_QofP_P1", 48830, 48869},       {"Edit_QofP_Q1", 48831, 48870},
    {"Edit_QofP_P2", 48832, 48871},    {"Edit_QofP_Q2", 48833, 48872},       {"Edit_QofP_P3", 48834, 48873},
    {"Edit_QofP_Q3", 48835, 48874},    {"Edit_QofP_P4", 48836, 48875},       {"Edit_QofP_Q4", 48837, 48876},
    {"Edit_QofP_P5", 48838, 48877},    {"Edit_QofP_Q5", 48839, 48878},       {"Edit_QofP_P6", 48840, 48879},
    {"Edit_QofP_Q6", 48841, 48880},    {"Edit_QofP_P7", 48842, 48881},       {"Edit_QofP_Q7", 48843, 48882},
    {"Edit_QofP_P8", 48844, 48883},    {"Edit_QofP_Q8", 48845, 48884},       {"Edit_QofP_P9", 48846, 48885},
    {"Edit_QofP_Q9", 48847, 48886},
};

TEST_F(CurvePanels, QofPShowsEachRegisterInItsOwnLabel) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second curve" : "first curve");
        const QString suffix = second ? QStringLiteral("_247") : QString();
        // Distinct words on each curve, so neither may show the other's.
        const int shift = second ? 4 : 0;
        std::vector<LabelRow> rows;
        // LabelRow keeps a bare char pointer, so the bytes live in a deque, whose push_back never
        // moves elements already stored.
        std::deque<QByteArray> names;
        const auto add = [&](const QString &label, const CurveRegister &r, int word, const QString &shown) {
            names.push_back(label.toLatin1());
            rows.push_back({nullptr, second ? r.Second : r.First, static_cast<std::uint16_t>(word), shown});
        };
        // Mode word 1 is shown as "Actual"; the set point word is shown as a plain number.
        add("Label_QofP_Mode" + suffix, QofPRegisters[0], 1, "Actual");
        add("Label_QofP_SetPoint" + suffix, QofPRegisters[1], 7 + shift, QString::number(7 + shift));
        for (int k = 0; k < 10; ++k) {
            const int p = 201 + 20 * k + shift;
            const int q = 31 + 20 * k + shift;
            add(QStringLiteral("Label_QofP_P%1").arg(k) + suffix, QofPRegisters[2 + 2 * k], p, tenths(p));
            // The Q labels expect two spaces after "Ind".
            add(QStringLiteral("Label_QofP_Q%1").arg(k) + suffix, QofPRegisters[3 + 2 * k], q,
                "Ind  " + tenths(q));
        }
        // Pointers are attached only once every name is stored, all of them still owned by names.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Label = names[i].constData();
        expectLabels(second ? PollSlot::QofP_247 : PollSlot::QofP, 0, rows);
    }
}

TEST_F(CurvePanels, QofPWritersQueueTheirOwnRegisters) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "second curve" : "first curve");
        const QString suffix = second ? QStringLiteral("_247") : QString();
        std::deque<QByteArray> names;
        std::vector<WriterRow> rows;
        // Stores the name with the curve's suffix and returns a pointer that stays valid while
        // names lives.
        const auto name = [&](const QString &n) {
            names.push_back((n + suffix).toLatin1());
            return names.back().constData();
        };
        for (std::size_t i = 0; i < std::size(QofPRegisters); ++i) {
            const CurveRegister &r = QofPRegisters[i];
            const int reg = second ? r.Second : r.First;
            const QString control = QLatin1String(r.Control);
            if (i == 0) {
                // The mode combo item "Actual" queues word 1.
                rows.push_back({name(control), "Actual", nullptr, reg, 1});
                continue;
            }
            if (i == 1) {
                rows.push_back({name(control), "6", nullptr, reg, 6});
                continue;
            }
            // Each point's own selector; a distinct value for each edit.
            const int point = static_cast<int>(i - 2) / 2;
            const bool isQ = i % 2 == 1;
            const char *selector = isQ ? name(QStringLiteral("List_QofP_RangeQ%1").arg(point)) : nullptr;
            // Example: i = 2 gives word 102, typed as "10.2"; i = 21 gives 121, typed as "12.1",
            // so no two edits share a word.
            const int word = 100 + static_cast<int>(i);
            names.push_back(QByteArray::number(word / 10) + "." + QByteArray::number(word % 10));
            const char *typed = names.back().constData();
            rows.push_back({name(control), typed, selector, reg, static_cast<std::uint16_t>(word)});
        }
        expectWriters(0, rows);
    }
}

} // namespace
} // namespace hvn
