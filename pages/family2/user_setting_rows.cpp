/*
 * Builds, once, the table of Japanese user-setting rows and the layout variants that arrange them.
 * Small helpers pair a combo box's items (text plus the word each writes) with a decode that turns
 * a read word back into label text. makeRows chains row, editRow and japan to fill names, controls
 * and lists, then overrides a row's OldList through rows.back() right after pushing it, so each
 * override must follow its own push_back. FrequencyList derives the three list sets of the four
 * frequency rows from one Normal definition, and RowDecode picks the decode a JapanUserSettingMode
 * value needs.
 */
#include "pages/family2/user_setting_rows.h"

#include "link/convert.h"
#include "panels/panel_builders.h"
#include "panels/panel_poll.h"

namespace hvn {

namespace {

// Captions hold non-ASCII text, so they are converted from UTF-8 rather than Latin-1.
QString u(const char *text) {
    return QString::fromUtf8(text);
}

// Items written by their position.
ChoiceTable positions(const QStringList &texts) {
    // Position i writes i: {"OFF", "ON"} gives {0, "OFF"} and {1, "ON"}.
    ChoiceTable t;
    for (int i = 0; i < texts.size(); ++i)
        t.push_back({i, texts[i]});
    return t;
}

// Items written as the number they show.
ChoiceTable itemNumbers(const QStringList &texts) {
    // An item whose text is not a number writes 0, since QString::toInt returns 0 on failure;
    // counting(0, 11, 60) gives items 0, 60 .. 600 written as those numbers.
    ChoiceTable t;
    for (const QString &text : texts)
        t.push_back({text.toInt(), text});
    return t;
}

// count numbers from first in steps, as text.
QStringList counting(int first, int count, int step = 1) {
    // counting(110, 11) gives 110 .. 120, the OVR items; counting(0, 6, 1200) gives 0, 1200 ..
    // 6000.
    QStringList l;
    for (int i = 0; i < count; ++i)
        l << QString::number(first + i * step);
    return l;
}

// Words 0..n-1 shown as the given texts; other words as unlisted says.
FieldDecode shownAs(const QStringList &texts, Unlisted unlisted = Unlisted::Keep,
                    const QString &fallback = {}) {
    // The decode reuses positions(texts), so word k shows texts[k], the same text as the item a
    // combo box writes at position k.
    return choiceField({}, 0, positions(texts), unlisted, fallback);
}

QStringList suffixed(const QStringList &texts, const QString &unit) {
    // The unit is appended as given, so callers choose the spacing: " V" for SuppVolt, "V" for
    // QU_PU.
    QStringList l;
    for (const QString &t : texts)
        l << t + unit;
    return l;
}

// 0 shows off, every other word on.
FieldDecode offOrElse(const QString &off, const QString &on) {
    return choiceField({}, 0, {{0, off}}, Unlisted::Text, on);
}

// 1 shows on, every other word off.
FieldDecode oneOrElse(const QString &on, const QString &off) {
    return choiceField({}, 0, {{1, on}}, Unlisted::Text, off);
}

FieldDecode integer(const QString &unit = {}) {
    return field({}, 0, RawKind::U16, TextForm::Integer, Factor::One, unit);
}

// base + 0.1 x v in hertz, one decimal (tenths of a hertz).
FieldDecode hertz(int baseTenths, int from = 0, int fromBaseTenths = 0) {
    FieldDecode f = linearField({}, 0, baseTenths, 1, 1, QStringLiteral(" Hz"));
    // From and FromBase stay 0 for the Normal lists and are set only by the Extended UFR lists,
    // whose items restart lower at position from: for UFR60, positions 0..13 read 58.2..59.5 and
    // positions 14..25 restart at 57.0.
    f.Linear.From = from;
    f.Linear.FromBase = fromBaseTenths;
    return f;
}

// Tenths from firstTenths on, one decimal each.
QStringList tenths(int firstTenths, int count) {
    QStringList l;
    // tenths(606, 13) gives 60.6 .. 61.8.
    for (int i = 0; i < count; ++i)
        l << DecimalText(firstTenths + i, 1);
    return l;
}

QStringList powerFactorTexts(int count) {
    QStringList l;
    for (int v = 0; v < count; ++v)
        l << PowerFactorText(static_cast<unsigned>(v));
    return l;
}

// The power-factor items as the combo boxes write them ("Ind 0.80" where the label shows "Ind 0.8").
QStringList powerFactorItems(int count) {
    QStringList l = powerFactorTexts(count);
    // The guard keeps a count of 0 or 1 from indexing past the end.
    if (l.size() > 1)
        l[1] = QStringLiteral("Ind 0.80");
    return l;
}

ValueList timeList() {
    // The items write positions 0..3, so 1.5 seconds is word 2, shown on the label as "1.5 sec".
    const QStringList items = {"0.5", "1", "1.5", "2"};
    return {positions(items), shownAs({"0.5 sec", "1.0 sec", "1.5 sec", "2.0 sec"})};
}

ValueList onOff() {
    return {positions({"OFF", "ON"}), offOrElse("OFF", "ON")};
}

UserSettingRow row(const QString &name, std::uint16_t reg, const QString &caption, ValueList list,
                   const QString &oldCaption = {}) {
    // Every row starts with Combo_Jap<Name> and Label_Jap<Name>, is on the old-layout panel only
    // when oldCaption is non-empty, and copies List into OldList; makeRows changes OldList
    // afterwards where the old panel differs.
    UserSettingRow r;
    r.Name = name;
    r.Register = reg;
    r.Caption = caption;
    r.Control = "Combo_Jap" + name;
    r.Label = "Label_Jap" + name;
    r.List = std::move(list);
    r.Old = !oldCaption.isEmpty();
    r.OldCaption = oldCaption;
    r.OldList = r.List;
    return r;
}

UserSettingRow editRow(const QString &name, std::uint16_t reg, const QString &caption, FieldDecode decode,
                       const QString &oldCaption = {}) {
    // An edit row has no items, only a decode; its control becomes Edit_Jap<Name> while the label
    // keeps Label_Jap<Name>.
    UserSettingRow r = row(name, reg, caption, {{}, std::move(decode)}, oldCaption);
    r.Edit = true;
    r.Control = "Edit_Jap" + name;
    return r;
}

// Rows whose controls and labels carry "Japan" in place of "Jap".
UserSettingRow japan(UserSettingRow r, const char *control) {
    // For MainLoadCal, called with "Combo_JapanSet", this yields Combo_JapanSetMainLoadCal and
    // Label_JapanSetMainLoadCal; the other rows get Label_Japan<Name>.
    r.Control = QString::fromLatin1(control) + r.Name;
    r.Label = "Label_Japan" + QString(r.Name == "MainLoadCal" ? "Set" : "") + r.Name;
    return r;
}

ValueList frequency(int firstTenths, int count, int baseTenths) {
    // frequency(606, 13, 606) offers 60.6 .. 61.8 Hz at positions 0..12 and decodes from the same
    // base, so item and label agree.
    return {positions(tenths(firstTenths, count)), hertz(baseTenths)};
}

std::vector<UserSettingRow> makeRows() {
    // Registers run 25344..25369, one per row, then 44040, 48147, 48235 and 48236: 30 rows, pushed
    // in register order.
    std::vector<UserSettingRow> rows;
    const QStringList ovr = counting(110, 11), uvr = counting(80, 13);
    // Position 5 writes word 5, which the label shows as "115 V".
    rows.push_back(
        row("OVR", 25344, u("系統過電圧 OVR"), {positions(ovr), shownAs(suffixed(ovr, " V"))}, "OVR(115V)"));
    rows.push_back(
        row("UVR", 25345, u("系統不足電圧 UVR"), {positions(uvr), shownAs(suffixed(uvr, " V"))}, "UVR(80V)"));
    rows.push_back(row("VST", 25346, u("OVR・UVR 整定時間"), timeList(), "Volt Setting Time(1)"));
    rows.push_back(row("OFR60", 25347, u("系統過周波数 OFR (60Hz)"),
                       FrequencyList("OFR60", FrequencyLists::Window), "OFR(61.2Hz)"));
    // The old panel offers 60.6..61.8 Hz, while the window list (Normal OFR60 without decimals)
    // runs 60.5..62 Hz.
    rows.back().OldList = frequency(606, 13, 606);
    rows.push_back(row("UFR60", 25348, u("系統不足周波数 UFR  (60Hz)"),
                       FrequencyList("UFR60", FrequencyLists::Window), "UFR(58.2Hz)"));
    rows.back().OldList = frequency(582, 13, 582);
    rows.push_back(row("FST", 25349, u("OFR・UFR 整定時間"), timeList(), "FREQ Setting Time(1)"));
    const QStringList rt = {"10", "60", "150", "300", "Set"};
    rows.push_back(row("RT", 25350, u("連系保護リレー復帰時間"),
                       {positions(rt), shownAs({"10 sec", "60 sec", "150 sec", "300 sec", "Set"})},
                       "Recover Time(300)"));
    const QStringList supp = {"OFF",   "107", "107.5", "108", "108.5", "109",
                              "109.5", "110", "110.5", "111", "111.5", "112"};
    QStringList suppShown = suffixed(supp, " V");
    // suffixed turned "OFF" into "OFF V"; position 0 is set back to plain "OFF".
    suppShown[0] = "OFF";
    rows.push_back(row("SuppVolt", 25351, u("系統電圧上昇抑制(有効電力制御)"),
                       {positions(supp), shownAs(suppShown)}, "Suppression Volt(0.85)"));
    // The items write 0 for OFF and 1 for ON; the decode shows only word 1 as ON, so any other
    // word reads OFF.
    rows.push_back(row("IslandPass", 25352, u(" 単独運転検出機能(受動方式)"),
                       {positions({"OFF", "ON"}), oneOrElse("ON", "OFF")}, "Islanding passive(ON)"));
    // Position 1 writes the word 1, which the label shows as "50 %"; the number 50 itself is never
    // written.
    rows.push_back(row("SupLevel", 25353, u("出力制御レベル"),
                       {positions({"0", "50"}), oneOrElse("50 %", "0 %")}, "Suppression Level(50%)"));
    rows.push_back(row("OFR50", 25354, u("系統過周波数 OFR (50Hz)"),
                       FrequencyList("OFR50", FrequencyLists::Window), "OFR(51.0Hz)"));
    rows.back().OldList = frequency(505, 11, 505);
    rows.push_back(row("UFR50", 25355, u("系統不足周波数 UFR (50Hz)"),
                       FrequencyList("UFR50", FrequencyLists::Window), "UFR(48.5Hz)"));
    rows.back().OldList = frequency(485, 11, 485);
    rows.push_back(row("RCMU", 25356, u("地絡電流検出"), onOff(), "RCMU Confirm Time(ON)"));
    rows.push_back(row("InOutDoor", 25357, u("表示設定（屋内用・屋外用）"),
                       {positions({"In-door", "Out-door"}), offOrElse("In-door", "Out-door")},
                       "In/Out-door Install(Out)"));
    const FieldDecode pf = shownAs(powerFactorTexts(42), Unlisted::Text, "??");
    rows.push_back(row("ConstPF", 25358, u("力率一定制御"), {positions(powerFactorItems(22)), pf},
                       "Constant power factor(OFF))"));
    rows.back().OldList = {positions(powerFactorItems(42)), pf};
    const QStringList qu = {"OFF",         "105.0/107.0", "105.0/107.5", "105.0/108.0",
                            "105.5/108.5", "106.0/109.0", "106.5/109.5", "107.0/110.0",
                            "107.5/110.5", "108.0/111.0", "108.5/111.5", "109.0/112.0"};
    QStringList quShown = suffixed(qu, "V");
    quShown[0] = "OFF";
    rows.push_back(row("QU_PU", 25359, u("系統電圧上昇抑制(進相無効電力制御、有効電力制御)"),
                       {positions(qu), shownAs(quShown)}, "Q(U) / P(U) [9]"));
    // The old panel names the same twelve positions OFF and Index 1..11 instead of voltage pairs;
    // its items carry a space ("Index 1"), its label texts do not ("Index1").
    QStringList index = {"OFF"}, indexShown = {"OFF"};
    for (int k = 1; k <= 11; ++k) {
        index << "Index " + QString::number(k);
        indexShown << "Index" + QString::number(k);
    }
    rows.back().OldList = {positions(index), shownAs(indexShown)};
    QStringList pfItems;
    // Sixteen items, 0.85 .. 1.00 in hundredths, written by position; the decode starts from base
    // 85 with two decimals, as hertz does with tenths.
    for (int k = 85; k <= 100; ++k)
        pfItems << DecimalText(k, 2);
    rows.push_back(row("QU_PF", 25360, u("進相無効電力制御の運転力率整定値"),
                       {positions(pfItems), linearField({}, 0, 85, 1, 2)}, "Q(U)_PF[0.85]"));
    rows.push_back(row("PMM", 25361, u("出力制御機能"),
                       {positions({"OFF", "Rated"}), offOrElse("OFF", "Rated")}, "Power Manager Mode(OFF)"));
    rows.push_back(editRow("APP", 25362, u("出力制御の調整"), integer(" %"), "Active Power Percentage(100)"));
    // OldTyped stays default, so the old panel keeps no own range and accepts the whole register.
    rows.back().Typed = {true, 0, 100, "Please input 0~100"};
    rows.push_back(row("APS", 25363, u("出力制御の時間"), {itemNumbers(counting(0, 11, 60)), integer()},
                       "Active Power Slop(300)"));
    // APS writes the item's number (0, 60 .. 600) rather than its position; the old panel offers
    // 60 .. 600 in ten steps of 60, without 0.
    rows.back().WritesItemValue = true;
    rows.back().OldList = {itemNumbers(counting(60, 10, 60)), integer()};
    const QStringList gains = {"Gain 0", "Gain A", "Gain C"};
    // ActiveIslanding has no old caption and is in no variant's Visible or Away list.
    rows.push_back(row("ActiveIslanding", 25364, "Active Islanding", {positions(gains), shownAs(gains)}));
    // Items are written by position, so word 2 shows "2400".
    const QStringList standby = counting(0, 6, 1200);
    rows.push_back(row("RPRStandbyTime", 25365, u("RPR待機時間"), {positions(standby), shownAs(standby)}));
    rows.push_back(row("GroundFault", 25366, u("対地絶縁抵抗(モジュール側)"), onOff()));
    rows.push_back(japan(row("MainLoadCal", 25367, u("主幹負荷計測"), onOff()), "Combo_JapanSet"));
    FieldDecode lowByte = oneOrElse("ON", "OFF");
    // CurrBackflowProtect and TraceLoad share this one decode, with Mask set to 0xFF.
    lowByte.Mask = 0xFF;
    rows.push_back(
        japan(row("CurrBackflowProtect", 25368, u("逆電力防止"), {positions({"OFF", "ON"}), lowByte}),
              "Combo_Japan"));
    rows.push_back(
        japan(row("TraceLoad", 25369, u("負荷追従"), {positions({"OFF", "ON"}), lowByte}), "Combo_Japan"));
    rows.push_back(editRow("IDsetting", 44040, u("機器 ID 設定"), integer(), "ID setting(1)"));
    rows.back().Typed = {true, 1, 32, "Please input 1~32"};
    ChoiceTable delay = {{50, "0.5"}, {100, "1"}, {150, "1.5"}, {200, "2"}};
    FieldDecode delayShown =
        choiceField({}, 0, {{50, "0.5 sec"}, {100, "1.0 sec"}, {150, "1.5 sec"}, {200, "2.0 sec"}},
                    Unlisted::Suffixed, "??");
    rows.push_back(row("UFRDelayTime", 48147, u("UFR 整定時間"), {delay, delayShown}));
    rows.back().WritesItemValue = true;
    rows.push_back(
        japan(editRow("FreqFBGain", 48235, u("周波数フィードバックゲイン"), integer()), "Edit_Japan"));
    rows.push_back(
        japan(editRow("MaxInjReactivePow", 48236, u("最大注入無効電力"), integer()), "Edit_Japan"));
    for (UserSettingRow &r : rows)
        if (r.Edit && r.Old)
            r.OldList = r.List;
    return rows;
}

} // namespace

const QStringList &FrequencyRowNames() {
    static const QStringList names = {"OFR60", "UFR60", "OFR50", "UFR50"};
    return names;
}

namespace {

// The window definition writes the whole-hertz items of the normal lists without decimals.
ValueList withoutDecimals(ValueList l) {
    // Only Normal lists pass through here: 62.0, 58.0, 47.0 and 48.0 lose their ".0", while OFR50
    // and UFR60 already carry "52" and "57" from FrequencyList.
    for (Choice &c : l.Items)
        if (QStringList{"62.0", "57.0", "58.0", "52.0", "47.0", "48.0"}.contains(c.Text))
            c.Text.chop(2);
    return l;
}

} // namespace

ValueList FrequencyList(const QString &row, FrequencyLists which) {
    // Window is the Normal list with its whole-hertz items shortened; the decode is left
    // unchanged.
    if (which == FrequencyLists::Window)
        return withoutDecimals(FrequencyList(row, FrequencyLists::Normal));
    if (which == FrequencyLists::Extended) {
        // Extended: OFR60 60.6..61.8 (13 items), OFR50 50.5..51.5 (11), and two-part UFR lists;
        // UFR50 offers 48.5..49.5 at positions 0..10, then 47.0..48.4 at 11..25.
        if (row == "OFR60")
            return frequency(606, 13, 606);
        if (row == "OFR50")
            return frequency(505, 11, 505);
        if (row == "UFR60")
            return {positions(tenths(582, 14) + tenths(570, 12)), hertz(582, 14, 570)};
        return {positions(tenths(485, 11) + tenths(470, 15)), hertz(485, 11, 470)};
    }
    // Normal: OFR60 has 16 items 60.5..62.0; OFR50 50.5..52.0 with the last shown as 52; UFR60 26
    // items 57.0..59.5 with the first shown as 57; any other name 47.0..49.5.
    if (row == "OFR60")
        return frequency(605, 16, 605);
    if (row == "OFR50") {
        ValueList l = frequency(505, 16, 505);
        l.Items.back().Text = "52";
        return l;
    }
    if (row == "UFR60") {
        ValueList l = frequency(570, 26, 570);
        l.Items.front().Text = "57";
        return l;
    }
    return frequency(470, 26, 470);
}

FieldDecode RowDecode(const UserSettingRow &row, std::int32_t mode) {
    // OFR50 is left out because its Extended decode, hertz(505), is the one its Normal list
    // already uses; for the other three the base differs (OFR60: 605 against 606) or the Extended
    // list restarts at a second base.
    if (mode == 3 && (row.Name == "OFR60" || row.Name == "UFR60" || row.Name == "UFR50"))
        return FrequencyList(row.Name, FrequencyLists::Extended).Decode;
    return row.List.Decode;
}

const std::vector<UserSettingRow> &UserSettingRows() {
    // Built on first use by a function-local static, so the pointers FindUserSettingRow returns
    // stay valid for the program's life.
    static const std::vector<UserSettingRow> rows = makeRows();
    return rows;
}

const UserSettingRow *FindUserSettingRow(const QString &name) {
    // Linear search over the 30 rows; returns nullptr for an unknown name.
    for (const UserSettingRow &r : UserSettingRows())
        if (r.Name == name)
            return &r;
    return nullptr;
}

bool UserSetCaptionTwoLines(const QString &row) {
    return row == QLatin1String("QU_PU");
}

int UserSetRowTop(const QStringList &visible, int k) {
    // Example: in variant 0, QU_PU is visible row 13, so QU_PF (k = 14) sits at 50 + 13 x 30 + 48
    // = 488. A k past the list's end stops at its size.
    int top = UserSetFirstTop;
    for (int i = 0; i < k && i < visible.size(); ++i)
        top += UserSetCaptionTwoLines(visible[i]) ? UserSetTallRowStep : UserSetRowStep;
    return top;
}

const std::vector<UserSetVariant> &UserSetVariants() {
    // Five variants, keyed by modes 0, 1, 2, 3 and 10; only mode 3 uses the Extended frequency
    // lists, as RowDecode does. Away gives each hidden row its top.
    static const std::vector<UserSetVariant> variants = {
        {0,
         "Japan User Setting(N)",
         u("OFR 整定時間"),
         FrequencyLists::Normal,
         {"OVR",
          "UVR",
          "VST",
          "OFR60",
          "UFR60",
          "FST",
          "UFRDelayTime",
          "RT",
          "SuppVolt",
          "OFR50",
          "UFR50",
          "RCMU",
          "ConstPF",
          "QU_PU",
          "QU_PF",
          "PMM",
          "APP",
          "APS",
          "IDsetting",
          "FreqFBGain",
          "MaxInjReactivePow",
          "RPRStandbyTime",
          "GroundFault",
          "MainLoadCal",
          "CurrBackflowProtect",
          "TraceLoad"},
         {{"IslandPass", 1680}, {"SupLevel", 1710}, {"InOutDoor", 1740}}},
        {1,
         "Japan User Setting(O)",
         u("OFR・UFR 整定時間"),
         FrequencyLists::Normal,
         {"OVR",      "UVR",   "VST",   "OFR60",     "UFR60",      "FST",      "RT",
          "SuppVolt", "OFR50", "UFR50", "RCMU",      "ConstPF",    "QU_PU",    "QU_PF",
          "PMM",      "APP",   "APS",   "IDsetting", "IslandPass", "SupLevel", "InOutDoor"},
         {{"RPRStandbyTime", 1590},
          {"GroundFault", 1620},
          {"MainLoadCal", 1650},
          {"CurrBackflowProtect", 1680},
          {"TraceLoad", 1710},
          {"FreqFBGain", 1860},
          {"MaxInjReactivePow", 1890},
          {"UFRDelayTime", 2230}}},
        {2,
         "Japan User Setting(AC Coupling)",
         u("OFR 整定時間"),
         FrequencyLists::Normal,
         {"OVR",          "UVR",         "VST",
          "OFR60",        "UFR60",       "FST",
          "UFRDelayTime", "RT",          "OFR50",
          "UFR50",        "RCMU",        "PMM",
          "APP",          "APS",         "RPRStandbyTime",
          "GroundFault",  "MainLoadCal", "CurrBackflowProtect",
          "TraceLoad",    "FreqFBGain",  "MaxInjReactivePow"},
         {{"SuppVolt", 1260},
          {"ConstPF", 1380},
          {"QU_PU", 1410},
          {"QU_PF", 1440},
          {"IDsetting", 1560},
          {"IslandPass", 1680},
          {"SupLevel", 1710},
          {"InOutDoor", 1740}}},
        {3,
         "Japan User Setting(E)",
         u("OFR整定時間"),
         FrequencyLists::Extended,
         {"OVR",
          "UVR",
          "VST",
          "OFR50",
          "OFR60",
          "UFR50",
          "UFR60",
          "FST",
          "UFRDelayTime",
          "IslandPass",
          "RT",
          "PMM",
          "APP",
          "APS",
          "ConstPF",
          "QU_PU",
          "QU_PF",
          "SuppVolt",
          "SupLevel",
          "IDsetting",
          "InOutDoor",
          "RCMU",
          "RPRStandbyTime",
          "FreqFBGain",
          "MaxInjReactivePow",
          "MainLoadCal",
          "CurrBackflowProtect",
          "TraceLoad"},
         {{"GroundFault", 1500}}},
        {10,
         "Japan User Setting(A)",
         u("OFR・UFR 整定時間"),
         FrequencyLists::Normal,
         {"OVR",
          "UVR",
          "VST",
          "OFR60",
          "UFR60",
          "FST",
          "RT",
          "SuppVolt",
          "OFR50",
          "UFR50",
          "RCMU",
          "ConstPF",
          "QU_PU",
          "QU_PF",
          "PMM",
          "APP",
          "APS",
          "IDsetting",
          "RPRStandbyTime",
          "GroundFault",
          "MainLoadCal",
          "IslandPass",
          "SupLevel",
          "InOutDoor",
          "CurrBackflowProtect",
          "TraceLoad",
          "UFRDelayTime",
          "FreqFBGain",
          "MaxInjReactivePow"},
         {}},
    };
    return variants;
}

const UserSetVariant *FindUserSetVariant(std::int32_t mode) {
    // Returns nullptr for a mode with no variant, such as 4.
    for (const UserSetVariant &v : UserSetVariants())
        if (v.Mode == mode)
            return &v;
    return nullptr;
}

} // namespace hvn
