/*
 * Checks the built-in text tables against chosen entries. It covers the 257-entry event table and
 * how EventName picks an entry by the low byte and prefixes S for a high byte of 255. It covers
 * the Japanese lists keyed from 1 and how JapanEventName uses the high byte to choose the G_ or S_
 * lists and the low byte to choose the F, E or W range. It also covers the two country lists with
 * their codes and name lookups. Each test walks a case table and tags every failure with the
 * index, key or code it came from, so a broken entry is named directly.
 */
#include "link/text_tables.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace hvn;

namespace {

// One expected entry: the position in a list and the exact text it must hold, an empty string for
// an empty entry.
struct IndexedText {
    int index;
    const char *text;
};

// Converts an entry to std::string so EXPECT_EQ can compare it with a C string literal and print
// both on failure.
std::string at(const QStringList &list, int index) {
    return list.at(index).toStdString();
}

} // namespace

// The table is one list in four blocks, each spot-checked at its ends and gaps. Index 0 is empty;
// 1 to 128 carry F01 to F128; 129 to 175 carry E01 to E47 (index minus 128, so 163 is E35); 176 to
// 208 carry F129 to F161 (index minus 47); 209 to 256 carry W01 to W48 (index minus 208). Unnamed
// keys keep only their prefix, with two dashes in some ranges and one in others, and the cases pin
// which.
TEST(EventNameTable, HoldsEveryBlockWithItsKeysAndGaps) {
    const QStringList &table = EventNameTable();
    // Asserted rather than expected so the lookups below never index past the end when the size is
    // wrong.
    ASSERT_EQ(table.size(), 257);
    const IndexedText cases[] = {
        {0, ""},
        {1, "F01-DC Injection"},
        {10, "F10-Inveter Temp Fault"},
        {45, "F45-AC Current High"},
        {46, "F46--"},
        {49, "F49--"},
        {65, "F65-DC Current High"},
        {66, "F66--"},
        {68, "F68--"},
        {69, "F69--"},
        {70, "F70-DC Current High"},
        {78, "F78--"},
        {79, "F79--"},
        {100, "F100-Battery Under Temperature"},
        {102, "F102-Battery Cell Voltage Imbalancing"},
        {107, "F107--"},
        {111, "F111--"},
        {115, "F115--"},
        {116, "F116-"},
        {120, "F120-"},
        {125, "F125-"},
        {126, "F126- VSG Wrong Wiring"},
        {128, "F128- VSG COMM. Fault"},
        {129, "E01- AC Freq High"},
        {147, "E19-"},
        {152, "E24-"},
        {159, "E31- DC  Voltage High"},
        {160, "E32-"},
        {161, "E33-"},
        {163, "E35- OVGR"},
        {164, "E36- Remote OFF"},
        {165, "E37-"},
        {175, "E47-"},
        {176, "F129-EVPS Temperature High"},
        {198, "F151-EV Voltae Low"},
        {201, "F154-EV Voltage Deviation"},
        {202, "F155-"},
        {208, "F161-"},
        {209, "W01-DC  Voltage Low"},
        {211, "W03-"},
        {220, "W12-"},
        {221, "W13-"},
        {223, "W15-SPD"},
        {228, "W20-SA Night Mode Shut Down"},
        {236, "W28-"},
        {237, "W29-"},
        {238, "W30-Boost Circuit Fault"},
        {240, "W32-DC SW Fault 2"},
        {241, "W33-"},
        {255, "W47-"},
        {256, "W48-"},
    };
    for (const IndexedText &c : cases)
        EXPECT_EQ(at(table, c.index), c.text) << "index " << c.index;
}

// EventName reads the table at the low byte and prefixes S only when the high byte is 255. For
// example, high 255 with low 176 gives S plus entry 176, SF129-EVPS Temperature High. With low 0
// the entry is empty, so 255 gives the bare S and any other high byte the empty string.
TEST(EventName, MarksStandAloneEventsAndReadsTheLowByte) {
    struct Case {
        std::uint8_t high;
        std::uint8_t low;
        const char *text;
    };
    const Case cases[] = {
        {0, 1, "F01-DC Injection"},
        {255, 1, "SF01-DC Injection"},
        {1, 1, "F01-DC Injection"}, // only 255 marks stand-alone operation
        {254, 5, "F05-Temperature High"},
        {0, 0, ""},
        {255, 0, "S"},
        {0, 163, "E35- OVGR"},
        {0, 209, "W01-DC  Voltage Low"},
        {255, 176, "SF129-EVPS Temperature High"},
        {0, 255, "W47-"},
        {255, 255, "SW47-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EventName(c.high, c.low).toStdString(), c.text) << int(c.high) << "," << int(c.low);
}

// The Japanese lists are stored from index 0 but read by key, so key k sits at index k - 1: G_F
// key 113 is index 112, the last of 113 entries. G_ and S_ lists pair up with equal sizes. A key
// without a description keeps its prefix, number, dash and a trailing space, and the cases check
// both kinds in each list.
TEST(JapanLists, HoldDescribedKeysAndBareKeysElsewhere) {
    const JapanEventLists &events = EventNameTableJp();
    const JapanWarningLists &warnings = WarningNameTableJp();
    // Sizes are asserted first because the cases below reach keys 35, 113 and 30, the last of each
    // list.
    ASSERT_EQ(events.G_E.size(), 35);
    ASSERT_EQ(events.S_E.size(), 35);
    ASSERT_EQ(events.G_F.size(), 113);
    ASSERT_EQ(events.S_F.size(), 113);
    ASSERT_EQ(warnings.G_W.size(), 30);
    ASSERT_EQ(warnings.S_W.size(), 30);

    struct Case {
        const QStringList &list;
        int key;
        const char *text;
    };
    const Case cases[] = {
        {events.G_E, 1, "G_E01- 系統過周波数"},
        {events.G_E, 5, "G_E05- 単独運転 能動的方式検出-2"},
        {events.G_E, 6, "G_E06- "},
        {events.G_E, 19, "G_E19- Frequency abnormal"},
        {events.G_E, 30, "G_E30- 太陽電池過電圧〈連係〉"},
        {events.G_E, 33, "G_E33- "},
        {events.G_E, 35, "G_E35- 地絡過電圧"},
        {events.S_E, 1, "S_E01- "},
        {events.S_E, 24, "S_E24- "},
        {events.S_E, 25, "S_E25- EPO動作中"},
        {events.S_E, 30, "S_E30- 太陽電池過電圧〈自立〉"},
        {events.S_E, 35, "S_E35- 地絡過電圧"},
        {events.G_F, 1, "G_F01- 直流分検出"},
        {events.G_F, 2, "G_F02- "},
        {events.G_F, 8, "G_F08- 温度異常 -1"},
        {events.G_F, 22, "G_F22- Internal COMM. Fault(RED)"},
        {events.G_F, 55, "G_F55- 温度センサのオープン、ショート"},
        {events.G_F, 78, "G_F78- 逆電力（RPR）"},
        {events.G_F, 96, "G_F96- "},
        {events.G_F, 100, "G_F100- 蓄電池低温異常"},
        {events.G_F, 111, "G_F111- "},
        {events.G_F, 112, "G_F112- 蓄電池-PCS通信異常"},
        {events.G_F, 113, "G_F113- 蓄電池寿命"},
        {events.S_F, 1, "S_F01- "},
        {events.S_F, 5, "S_F05- 高温異常"},
        {events.S_F, 37, "S_F37- 出力過電流"},
        {events.S_F, 48, "S_F48- 過負荷"},
        {events.S_F, 50, "S_F50- "},
        {events.S_F, 56, "S_F56- HW Incompatibility"},
        {events.S_F, 72, "S_F72- "},
        {events.S_F, 105, "S_F105- Relay Fail"},
        {events.S_F, 113, "S_F113- 蓄電池寿命"},
        {warnings.G_W, 1, "G_W01- "},
        {warnings.G_W, 20, "G_W20- "},
        {warnings.G_W, 24, "G_W24- 主幹負荷計測異常"},
        {warnings.G_W, 25, "G_W25- "},
        {warnings.G_W, 27, "G_W27- 蓄電池充放電抑制"},
        {warnings.G_W, 30, "G_W30- "},
        {warnings.S_W, 20, "S_W20- 自立運転操作警告"},
        {warnings.S_W, 26, "S_W26- 蓄電池モジュール異常警告"},
        {warnings.S_W, 30, "S_W30- "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(c.list, c.key - 1), c.text) << "key " << c.key;
}

// JapanEventName splits the code into bytes: a high byte of 0x00 picks the G_ lists, 0xFF the S_
// lists, and anything else gives "0". The low byte picks the range: 0x01 to 0x71 is F with key low
// (0x13 gives F19); 0x81 to 0xA3 is E with key low - 0x80 (0x93 gives E19); 0xD1 to 0xEE is W with
// key low - 0xD0 (0xE8 gives W24). Low bytes outside these ranges, such as 0x00, 0x72, 0x80 and
// 0xEF, give "0".
TEST(JapanEventName, MapsEachCodeRangeAndGivesZeroOutside) {
    struct Case {
        std::uint16_t code;
        const char *text;
    };
    const Case cases[] = {
        {0x0000, "0"},
        {0x0001, "G_F01- 直流分検出"},
        {0x0013, "G_F19- ADC 4フィードバック信号異常"},
        {0x0071, "G_F113- 蓄電池寿命"},
        {0x0072, "0"},
        {0x0080, "0"},
        {0x0081, "G_E01- 系統過周波数"},
        {0x0093, "G_E19- Frequency abnormal"},
        {0x009F, "G_E31- "},
        {0x00A3, "G_E35- 地絡過電圧"},
        {0x00A4, "0"},
        {0x00D0, "0"},
        {0x00D1, "G_W01- "},
        {0x00E8, "G_W24- 主幹負荷計測異常"},
        {0x00EE, "G_W30- "},
        {0x00EF, "0"},
        {0x0101, "0"}, // a stray high byte is in no range
        {0xFF00, "0"},
        {0xFF01, "S_F01- "},
        {0xFF48, "S_F72- "},
        {0xFF4A, "S_F74- 外部通信異"},
        {0xFF71, "S_F113- 蓄電池寿命"},
        {0xFF72, "0"},
        {0xFF80, "0"},
        {0xFF81, "S_E01- "},
        {0xFFA3, "S_E35- 地絡過電圧"},
        {0xFFA4, "0"},
        {0xFFD0, "0"},
        {0xFFD1, "S_W01- "},
        {0xFFE4, "S_W20- 自立運転操作警告"},
        {0xFFEE, "S_W30- "},
        {0xFFEF, "0"},
        {0xFFFF, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JapanEventName(c.code).toStdString(), c.text) << std::hex << "code 0x" << c.code;
}

// Both lists hold 100 names indexed by country code. List 1 names 32 codes and list 2 only 1 and
// 28, with every other entry empty. expected starts as 100 empty strings with the named entries
// written in, so one comparison per code checks names and gaps together.
TEST(CountryLists, NameEveryListedCodeAndLeaveTheRestEmpty) {
    const std::vector<IndexedText> first = {
        {0, "Default"},
        {1, "Custom"},
        {2, "Netherlands"},
        {3, "Belgium"},
        {4, "France LV"},
        {5, "Spain"},
        {7, "Greece"},
        {8, "Austria"},
        {11, "England"},
        {14, "AU/NZ"},
        {16, "Taiwan"},
        {20, "Slovakia"},
        {21, "Czech"},
        {22, "Portugal"},
        {24, "China"},
        {26, "Italy LV"},
        {27, "Italy MV"},
        {28, "Germany LV"},
        {29, "Germany MV"},
        {30, "Hungary"},
        {31, "Thailand MEA"},
        {32, "Thailand MEA2013"},
        {33, "Thailand PEA"},
        {34, "France LV VFR2013"},
        {35, "France LV VFR2014"},
        {36, "AU/NZ PL"},
        {37, "India"},
        {38, "AU/NZ LV"},
        {39, "AU/NZ MV"},
        {40, "JAPAN 50Hz"},
        {41, "JAPAN 60Hz"},
        {42, "Namibia"},
    };
    const std::vector<IndexedText> second = {{1, "Custom"}, {28, "Germany LV"}};

    // Each pair copies its vector into the initializer list, and the structured binding names the
    // list number and its named entries.
    for (const auto &[list, named] : {std::pair{1, first}, std::pair{2, second}}) {
        const QStringList &names = CountryNameList(list);
        ASSERT_EQ(names.size(), 100) << "list " << list;
        std::vector<std::string> expected(100);
        for (const IndexedText &entry : named)
            expected[entry.index] = entry.text;
        for (int code = 0; code < 100; ++code)
            EXPECT_EQ(at(names, code), expected[code]) << "list " << list << " code " << code;
    }
    // The gaps of list 1 and entry 0 of list 2, spelled out.
    for (int code : {6, 9, 10, 12, 13, 15, 17, 18, 19, 23, 25, 43, 99})
        EXPECT_TRUE(CountryNameList(1).at(code).isEmpty()) << code;
    EXPECT_TRUE(CountryNameList(2).at(0).isEmpty());
}

// CountryCodeList maps a choice item to a code. Its first entries are the named codes in ascending
// order and the rest of its 100 entries are 0. For list 2 that is {1, 28, 0, ...}, so item 0
// writes code 1 and item 1 writes code 28.
TEST(CountryLists, CodeListsOfferTheNamedCodesInAscendingOrder) {
    const std::vector<int> firstOffered = {0,  1,  2,  3,  4,  5,  7,  8,  11, 14, 16, 20, 21, 22, 24, 26,
                                           27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    const std::vector<int> secondOffered = {1, 28};
    for (const auto &[list, offered] : {std::pair{1, firstOffered}, std::pair{2, secondOffered}}) {
        std::vector<int> expected(100, 0);
        // Copies the offered codes over the front of the zero-filled vector, leaving the tail at
        // 0.
        std::copy(offered.begin(), offered.end(), expected.begin());
        const auto &codes = CountryCodeList(list);
        EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), expected) << "list " << list;

        // Item k of the country choice (names of two or more characters, in index order) writes code k.
        const QStringList &names = CountryNameList(list);
        std::vector<int> listed;
        // Rebuilds the choice's items from the name list, so the code list and the name list must
        // agree on which codes are offered and in what order.
        for (int code = 0; code < names.size(); ++code) {
            if (names.at(code).size() >= 2)
                listed.push_back(code);
        }
        EXPECT_EQ(listed, offered) << "list " << list;
    }
}

// BuiltInCountryName returns the empty string for any code the list names nothing for. That
// includes codes past the 100 entries (100, 255) and negative ones, as well as the empty entry 0
// of list 2.
TEST(CountryLists, NumbersOutsideTheListFindNoName) {
    struct Case {
        int list;
        int code;
        const char *name;
    };
    const Case cases[] = {
        {1, 0, "Default"}, {1, 42, "Namibia"}, {1, 99, ""},           {1, 100, ""}, {1, 255, ""},
        {1, -1, ""},       {2, 0, ""},         {2, 28, "Germany LV"}, {2, 100, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuiltInCountryName(c.list, c.code).toStdString(), c.name) << c.list << "/" << c.code;
}
