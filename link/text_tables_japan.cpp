/*
 * Builds the Japanese error, fault and warning name lists, grid-connected and stand-alone, which
 * the event-name lookup indexes by key minus one. BuildList first fills every key from 1 to count
 * with a generated prefix-and-number label. It then overwrites the keys that appear in the
 * Described tables with their UTF-8 texts. Each accessor keeps its lists in a function-local
 * static, built once on first call and then shared read-only.
 */
#include "link/text_tables.h"

#include <cstddef>

namespace hvn {

namespace {

// Keys that carry a description; every other key of a list reads as its key, a dash and a blank.
struct Described {
    // Must lie in 1 to the list's count, since BuildList writes index key - 1 of a list that
    // already holds count entries.
    int key;
    // The UTF-8 text is stored whole, prefix and number included; nothing is added to it.
    const char *text;
};

// Only the keys listed here get a description; key 6, for example, keeps the generated "G_E06- ".
const Described GridErrors[] = {
    {1, "G_E01- 系統過周波数"},
    {2, "G_E02- 系統不足周波数"},
    {3, "G_E03- 単独運転 受動的方式検出"},
    {4, "G_E04- 単独運転 能動的方式検出-1"},
    {5, "G_E05- 単独運転 能動的方式検出-2"},
    {10, "G_E10- 系統不足電圧"},
    {11, "G_E11- 系統過電圧"},
    {14, "G_E14- 相間過電圧"},
    {19, "G_E19- Frequency abnormal"},
    {25, "G_E25- EPO動作中"},
    {30, "G_E30- 太陽電池過電圧〈連係〉"},
    {34, "G_E34- 絶縁異常"},
    {35, "G_E35- 地絡過電圧"},
};

const Described StandAloneErrors[] = {
    {25, "S_E25- EPO動作中"},
    {30, "S_E30- 太陽電池過電圧〈自立〉"},
    {34, "S_E34- 絶縁異常"},
    {35, "S_E35- 地絡過電圧"},
};

const Described GridFaults[] = {
    {1, "G_F01- 直流分検出"},
    {5, "G_F05- 高温異常"},
    {6, "G_F06- 温度検出異常"},
    {7, "G_F07- 低温異常"},
    {8, "G_F08- 温度異常 -1"},
    {9, "G_F09- 温度異常 -2"},
    {10, "G_F10- 温度異常 -3"},
    {15, "G_F15- ADC 1フィードバック信号異常"},
    {16, "G_F16- ADC 2フィードバック信号異常"},
    {17, "G_F17- ADC 3フィードバック信号異常"},
    {18, "G_F18- ADC Vgrid Bias Fail"},
    {19, "G_F19- ADC 4フィードバック信号異常"},
    {20, "G_F20- Efficiency Abnormal"},
    {22, "G_F22- Internal COMM. Fault(RED)"},
    {23, "G_F23- 内部通信異常"},
    {24, "G_F24- 直流地絡"},
    {27, "G_F27- 直流地絡信号異常"},
    {28, "G_F28- リレー溶着検出"},
    {29, "G_F29- リレー接続不可"},
    {35, "G_F35- 昇圧部過電圧"},
    {37, "G_F37- 交流過電流"},
    {50, "G_F50- 交流電圧検出異常"},
    {55, "G_F55- 温度センサのオープン、ショート"},
    {56, "G_F56- ハードウェア異常"},
    {60, "G_F60- 入力回路-1過電流"},
    {61, "G_F61- 入力回路-2過電流"},
    {62, "G_F62- 入力回路-3過電流"},
    {63, "G_F63- 入力回路-4過電流"},
    {74, "G_F74- 外部通信異"},
    {77, "G_F77- 外部CT異常"},
    {78, "G_F78- 逆電力（RPR）"},
    {83, "G_F83- BTリレーテスト溶着検出"},
    {84, "G_F84- BTリレーテスト接続不可"},
    {97, "G_F97- 蓄電池過電圧"},
    {98, "G_F98- 蓄電池不足電圧"},
    {99, "G_F99- 蓄電池高温異常"},
    {100, "G_F100- 蓄電池低温異常"},
    {101, "G_F101- 蓄電池過電流"},
    {102, "G_F102- セル電圧アンバランス"},
    {103, "G_F103- 蓄電池内部通信異常"},
    {104, "G_F104- 蓄電池異常"},
    {105, "G_F105- 蓄電池電圧異常"},
    {106, "G_F106- 蓄電池容量設定不一致"},
    {107, "G_F107- Hardware Fail"},
    {112, "G_F112- 蓄電池-PCS通信異常"},
    {113, "G_F113- 蓄電池寿命"},
};

const Described StandAloneFaults[] = {
    {5, "S_F05- 高温異常"},
    {6, "S_F06- 温度検出異常"},
    {7, "S_F07- 低温異常"},
    {8, "S_F08- 温度異常 -1"},
    {9, "S_F09- 温度異常 -2"},
    {10, "S_F10- 温度異常 -3"},
    {15, "S_F15- ADC 1フィードバック信号異常"},
    {16, "S_F16- ADC 2フィードバック信号異常"},
    {17, "S_F17- ADC 3フィードバック信号異常"},
    {22, "S_F22- Internal COMM. Fault(RED)"},
    {23, "S_F23- 内部通信異常"},
    {24, "S_F24- 直流地絡"},
    {27, "S_F27- 直流地絡信号異常"},
    {28, "S_F28- リレー溶着検出"},
    {35, "S_F35- 昇圧部過電圧"},
    {37, "S_F37- 出力過電流"},
    {48, "S_F48- 過負荷"},
    {55, "S_F55- 温度センサのオープン、ショート"},
    {56, "S_F56- HW Incompatibility"},
    {60, "S_F60- 入力回路-1過電流"},
    {61, "S_F61- 入力回路-2過電流"},
    {62, "S_F62- 入力回路-3過電流"},
    {63, "S_F63- 入力回路-4過電流"},
    {74, "S_F74- 外部通信異"},
    {97, "S_F97- 蓄電池過電圧"},
    {98, "S_F98- 蓄電池不足電圧"},
    {99, "S_F99- 蓄電池高温異常"},
    {100, "S_F100- 蓄電池低温異常"},
    {101, "S_F101- 蓄電池過電流"},
    {102, "S_F102- セル電圧アンバランス"},
    {103, "S_F103- 蓄電池内部通信異常"},
    {104, "S_F104- 蓄電池異常"},
    {105, "S_F105- Relay Fail"},
    {106, "S_F106- ADC Fail"},
    {107, "S_F107- Hardware Fail"},
    {112, "S_F112- 蓄電池-PCS通信異常"},
    {113, "S_F113- 蓄電池寿命"},
};

const Described GridWarnings[] = {
    {24, "G_W24- 主幹負荷計測異常"},
    {26, "G_W26- 蓄電池モジュール異常警告"},
    {27, "G_W27- 蓄電池充放電抑制"},
};

const Described StandAloneWarnings[] = {
    {20, "S_W20- 自立運転操作警告"},
    {24, "S_W24- 主幹負荷計測異常"},
    {26, "S_W26- 蓄電池モジュール異常警告"},
    {27, "S_W27- 蓄電池充放電抑制"},
};

template <std::size_t N>
QStringList BuildList(const char *prefix, int count, const Described (&described)[N]) {
    QStringList list;
    list.reserve(count);
    // %02d pads to two digits but does not cut, so key 7 of "G_F" gives "G_F07- " and key 100
    // gives "G_F100- ", matching the described texts.
    for (int key = 1; key <= count; ++key)
        list.append(QString::fromLatin1(prefix) + QString::asprintf("%02d- ", key));
    // A later entry with the same key would replace an earlier one; keys absent from the table
    // keep the generated label.
    for (const Described &entry : described)
        list[entry.key - 1] = QString::fromUtf8(entry.text);
    return list;
}

} // namespace

const JapanEventLists &EventNameTableJp() {
    // Aggregate initialization follows the member order of JapanEventLists (G_E, S_E, G_F, S_F),
    // so the argument order here must match it; 35 and 113 are the list lengths that
    // JapanEventName's ranges span.
    static const JapanEventLists lists{
        BuildList("G_E", 35, GridErrors), BuildList("S_E", 35, StandAloneErrors),
        BuildList("G_F", 113, GridFaults), BuildList("S_F", 113, StandAloneFaults)};
    return lists;
}

const JapanWarningLists &WarningNameTableJp() {
    // Both warning lists hold 30 entries, keys 1 to 30; stand-alone key 20 is described, while
    // grid key 20 keeps its generated label.
    static const JapanWarningLists lists{BuildList("G_W", 30, GridWarnings),
                                         BuildList("S_W", 30, StandAloneWarnings)};
    return lists;
}

} // namespace hvn
