/*
 * Builds the table of data-log columns once and gives the helpers that turn page text into log
 * fields. Each group ties a panel name to header entries and to value labels whose text fills the
 * cells. A header entry is either fixed text or the name of a widget whose text becomes the
 * header. Small builders make the repeated families of groups (DC inputs, AC phases, temperatures,
 * poll rows), buildColumns puts them in column order, and DataLogColumns keeps that result in a
 * function-local static. The other helpers trim a value to its first word, format a local time and
 * turn the period answer into a timer interval.
 */
#include "logging/data_log_columns.h"

#include "link/convert.h"

#include <QStringList>
#include <limits>

namespace hvn {

namespace {

// The interval used when the period answer works out below 1 ms, zero and negative answers
// included.
constexpr int DefaultIntervalMs = 2000;

// Every header is fixed text with an empty widget name, and every value gets the same Whole flag.
// Both lists are copied as given and need not be the same length: group("Group_GetTotalBus",
// {"Total_Bus"}, {"Label_TotalBus"}, false) gives one header and one value.
LogGroup group(const QString &panel, const QStringList &headers, const QStringList &labels, bool whole) {
    LogGroup g{panel, {}, {}};
    for (const QString &h : headers)
        g.Headers.push_back({h, {}});
    for (const QString &l : labels)
        g.Values.push_back({l, whole});
    return g;
}

// Both ends are inclusive, so numbered("sc", 1, 3) gives sc1, sc2 and sc3; a first number above
// the last gives an empty list.
QStringList numbered(const QString &prefix, int first, int last, const QString &suffix = QString()) {
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << prefix + QString::number(n) + suffix;
    return out;
}

// Twelve groups, Group_GetDC1 to Group_GetDC12, each with Vdc, Idc and Pdc headers and labels that
// carry the group's number.
void addDcGroups(std::vector<LogGroup> &t) {
    for (int n = 1; n <= 12; ++n) {
        const QString k = QString::number(n);
        t.push_back(group(QStringLiteral("Group_GetDC") + k, {"Vdc" + k, "Idc" + k, "Pdc" + k},
                          {"Label_Vdc" + k, "Label_Idc" + k, "Label_Pdc" + k}, false));
    }
}

// Groups 1 to 3 take phases R, S and T in that order, because phases[n - 1] maps group 2 to "S".
// Its voltage label is therefore Label_VacS_Grid, while its headers keep the number (Vac2).
void addAcGroups(std::vector<LogGroup> &t) {
    const char *phases[] = {"R", "S", "T"};
    for (int n = 1; n <= 3; ++n) {
        const QString k = QString::number(n);
        const QString p = QLatin1String(phases[n - 1]);
        t.push_back(group(QStringLiteral("Group_GetAC") + k, {"Vac" + k, "Iac" + k, "Pac" + k, "Fac" + k},
                          {"Label_Vac" + p + "_Grid", "Label_Iac" + p, "Label_Pac" + p, "Label_Fac" + p},
                          false));
    }
}

// These headers come from widgets, not fixed text: in group 2, the third column takes its header
// from Label_TemperTitle23 and its value from Label_Temperature23.
LogGroup temperGroup(int n) {
    const QString k = QString::number(n);
    LogGroup g{QStringLiteral("Group_Temper") + k, {}, {}};
    for (int i = 1; i <= 4; ++i) {
        g.Headers.push_back({{}, "Label_TemperTitle" + k + QString::number(i)});
        g.Values.push_back({"Label_Temperature" + k + QString::number(i), false});
    }
    return g;
}

// g starts at 0 and builds the widget names, while the panel number is g + 1. pollGroup(0) takes
// its headers from Edit_PollAddr01 to Edit_PollAddr010 and fills Group_Poll01. Its values are kept
// whole.
LogGroup pollGroup(int g) {
    const QString k = QString::number(g);
    LogGroup out{"Group_Poll0" + QString::number(g + 1), {}, {}};
    for (int row = 1; row <= 10; ++row) {
        const QString key = k + QString::number(row);
        out.Headers.push_back({{}, "Edit_PollAddr" + key});
        out.Values.push_back({"Label_PollVal" + key, true});
    }
    return out;
}

// The push order is the column order of the log, so moving a group here moves its columns in every
// new file.
std::vector<LogGroup> buildColumns() {
    std::vector<LogGroup> t;
    addDcGroups(t);
    addAcGroups(t);
    t.push_back(group("Group_GetVbus", {"Pbus", "Nbus"}, {"Label_PBus", "Label_NBus"}, false));
    t.push_back(group("Group_GetTotalBus", {"Total_Bus"}, {"Label_TotalBus"}, false));
    QStringList standAloneHeaders, standAloneLabels;
    // Each pair becomes a prefix such as "U-W". Only the first pair spells Power with a capital,
    // in both the header and the label: "UW" gives Label_UW_Power, while "UO" gives
    // Label_UO_power.
    for (const char *pair : {"UW", "UO", "WO"}) {
        const QString p = QLatin1String(pair);
        const QString h = p.left(1) + u'-' + p.mid(1);
        const bool first = p == QLatin1String("UW");
        standAloneHeaders << h + " voltage" << h + " current" << h + (first ? " Power" : " power")
                          << h + " frequency";
        standAloneLabels << "Label_" + p + "_voltage"
                         << "Label_" + p + "_current"
                         << "Label_" + p + (first ? "_Power" : "_power") << "Label_" + p + "_frequency";
    }
    t.push_back(group("Group_StandAlone3P", standAloneHeaders, standAloneLabels, false));
    t.push_back(temperGroup(1));
    t.push_back(temperGroup(2));
    t.push_back(group("Group_OutputPower", {"Today Wh", "Today RunTime", "Total Wh", "Total RunTime"},
                      {"Label_TodayWh", "Label_Runtime", "Label_TotalWh", "Label_TotalRuntime"}, false));
    QStringList testHeaders;
    // Padded to two digits, giving headers T00 to T11.
    for (int n = 0; n <= 11; ++n)
        testHeaders << QStringLiteral("T%1").arg(n, 2, 10, QLatin1Char('0'));
    t.push_back(group("Group_TestValue", testHeaders, numbered("Label_TestValN", 0, 11), true));
    t.push_back(group("Group_StringCurr", numbered("sc", 1, 24), numbered("Label_StringCurr", 1, 24), false));
    QStringList maxHeaders, maxLabels;
    for (int n = 1; n <= 3; ++n) {
        const QString k = QString::number(n);
        maxHeaders << "Vac" + k << "Iac" + k << "Pac" + k << "Fac" + k;
        maxLabels << "Label_MaxVac" + k << "Label_MaxIac" + k << "Label_MaxPac" + k << "Label_MaxFac" + k;
    }
    t.push_back(group("Group_MaxOutputValue", maxHeaders, maxLabels, false));
    LogGroup total =
        group("Group_TotalPower", {"Total Pin", "Total Pout", "Q:", "PF:"},
              {"Label_TotalInputPower", "Label_TotalOutputPower", "Label_Q_Sum", "Label_PowerFactor"}, false);
    // Q and the power factor keep their whole text, while the two power totals are cut at their
    // first blank.
    total.Values[2].Whole = total.Values[3].Whole = true;
    t.push_back(total);
    for (int n = 1; n <= 2; ++n) {
        const QString k = QString::number(n);
        const QString h = "Load" + k;
        t.push_back(group(
            "Group_LoadPower" + k, {h + " Volt", h + " Current", h + " Power", h + " Freq", h + " PF"},
            {"Label_Vload" + k, "Label_Iload" + k, "Label_Pload" + k, "Label_Fload" + k, "Label_PFload" + k},
            false));
    }
    QStringList btHeaders, btLabels;
    for (const char *name : {"SOC", "SOH", "MaxVolt", "MinVolt", "MaxT", "MinT", "Capacity", "Voltage",
                             "Current", "Power", "MCCL", "MDCL"}) {
        btHeaders << QStringLiteral("BT ") + QLatin1String(name);
        btLabels << QStringLiteral("Label_BT_") + QLatin1String(name);
    }
    t.push_back(group("Group_BT_Info", btHeaders, btLabels, false));
    t.push_back(group("Group_Insulation", {"string1", "string2"},
                      {"Label_LeakageR1_Avg", "Label_LeakageR2_Avg"}, true));
    for (int g = 0; g < 4; ++g)
        t.push_back(pollGroup(g));
    return t;
}

// localtime_r fills a struct owned by the caller, so callers do not share a static result buffer.
std::tm localDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

const std::vector<LogGroup> &DataLogColumns() {
    // Built on the first call. C++ runs this static initialisation once, even when first calls
    // happen together, and every later call returns the same vector.
    static const std::vector<LogGroup> columns = buildColumns();
    return columns;
}

// Stops at whichever comes first, a blank or a CR. Text with neither comes back whole, empty text
// gives empty text, and "230.5 V" gives "230.5".
QString FirstWord(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u' ' || text[i] == u'\r')
            return text.left(i);
    return text;
}

// No padding: a time of 09:05:03 is written as 9:5:3.
QString DataLogTime(std::time_t t) {
    const std::tm d = localDate(t);
    return QStringLiteral("%1:%2:%3").arg(d.tm_hour).arg(d.tm_min).arg(d.tm_sec);
}

// The answer "0.5" gives 500 ms, and "0.0004" gives 0.4 ms, which is below 1 and so becomes 2000.
// Long double lets large answers be compared with the int limit before any cast. The cast drops
// fractions of a millisecond, so "1.2345" gives 1234.
int DataLogIntervalMs(const QString &answer) {
    const long double ms = SafeStrToFloat(answer) * 1000.0L;
    if (ms < 1.0L)
        return DefaultIntervalMs;
    if (ms >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(ms);
}

} // namespace hvn
