/*
 * Writes one service-visit row. It reads the install date from the selected device, fills the
 * other fields from page labels looked up by widget name, and appends the row, with a header when
 * the file is new. Row fields match OnSiteRepairColumns by position, so the two lists must change
 * together.
 */
#include "logging/onsite_record.h"

#include "link/files.h"
#include "link/function_codes.h"
#include "link/modbus.h"
#include "platform/csv.h"
#include "platform/file_io.h"

namespace hvn {

namespace {

// The first of the three input registers whose words are joined with slashes to form the install
// date.
constexpr std::uint16_t InstallDateRegister = 1168;
// Fields meant to be filled in by hand get a single blank rather than an empty value.
const QString Blank = QStringLiteral(" ");

} // namespace

QString OnSiteRepairFileName(const QString &programDir) {
    const QString folder = programDir + QStringLiteral("/ConfigLog");
    EnsureFolder(folder);
    return folder + QStringLiteral("/OnSiteRepair.csv");
}

QStringList OnSiteRepairColumns() {
    return {QStringLiteral("Kavel P/N"),
            QStringLiteral("1P/3P"),
            QStringLiteral("S/N"),
            QStringLiteral("Fault description 1"),
            QStringLiteral("Fault description 2"),
            QStringLiteral("Fault description 3"),
            QStringLiteral("Fault description 4"),
            QStringLiteral("Fault description 5"),
            QStringLiteral("Out of Wanrranty(Y/N)"),
            QStringLiteral("Install date"),
            QStringLiteral("Treatment"),
            QStringLiteral("Site repaired detail"),
            QStringLiteral("Treated date(YYYY/MM/DD)"),
            QStringLiteral("Warehourse location"),
            QStringLiteral("Replaced Date(YYYY/MM/DD)"),
            QStringLiteral("Replaced SN"),
            QStringLiteral("New unit(Y/N)"),
            QStringLiteral("DSP Ver."),
            QStringLiteral("Red Ver."),
            QStringLiteral("Comm Ver."),
            QStringLiteral("Country setting"),
            QStringLiteral("Total Energy"),
            QStringLiteral("Total Runtime")};
}

RecordOutcome WriteOnSiteRepairRecord(const QString &path, Modbus &bus,
                                      const std::function<QString(const QString &)> &labelText,
                                      int phaseCount, QString &reason) {
    // The request is made before anything else, so a transport failure returns before the file is
    // touched.
    if (bus.Request(InstallDateRegister, 3, ReadInputFn) != 0)
        return RecordOutcome::TransportFailure;
    QString installDate;
    // ResponseBuffer[2] is the reply's byte count, and at least 6 bytes means three 16-bit words.
    // A refused or short reply leaves the date empty, but the row is still written.
    if (bus.ReplyOk(ReadInputFn) && bus.ResponseBuffer[2] >= 6)
        installDate = QStringLiteral("%1/%2/%3").arg(bus.Word(0)).arg(bus.Word(1)).arg(bus.Word(2));

    // Blank P/N, then the phase count such as "3P", then the serial number from Label_KavelSN.
    QStringList row{Blank, QString::number(phaseCount) + u'P', labelText(QStringLiteral("Label_KavelSN"))};
    for (int k = 0; k < 5; ++k)
        row << labelText(QStringLiteral("Label_Event") + QString::number(k));
    // A blank warranty field, then the install date; the seven blanks that follow cover Treatment
    // through New unit, which keeps the row at 23 fields.
    row << Blank << installDate;
    for (int k = 0; k < 7; ++k)
        row << Blank;
    row << labelText(QStringLiteral("Label_DSP_Rev")) << labelText(QStringLiteral("Label_Redundant_Rev"))
        << labelText(QStringLiteral("Label_Display_Rev")) << Blank
        << labelText(QStringLiteral("Label_TotalWh")) << labelText(QStringLiteral("Label_TotalRuntime"));

    // The header line is built from the 23 column names plus one empty name.
    const AppendOptions options{true, CsvLine(OnSiteRepairColumns() << QString())};
    return AppendWhole(path, CsvLine(row), options, reason) ? RecordOutcome::Written
                                                            : RecordOutcome::FileFailure;
}

} // namespace hvn
