#pragma once
// The on-site repair record: one row per service visit appended to ConfigLog/OnSiteRepair.csv.
#include <QString>
#include <QStringList>
#include <functional>

namespace hvn {

class Modbus;

QString OnSiteRepairFileName(const QString &programDir);
// The 23 column names.
QStringList OnSiteRepairColumns();

enum class RecordOutcome { Written, TransportFailure, FileFailure };

// Reads the install date of the selected device first, then writes the header (new file) and the whole
// row in one piece. labelText gives the current text of a label by name. A transport failure leaves the
// file untouched; a file failure gives the system's reason, or "not a regular file".
RecordOutcome WriteOnSiteRepairRecord(const QString &path, Modbus &bus,
                                      const std::function<QString(const QString &)> &labelText,
                                      int phaseCount, QString &reason);

} // namespace hvn
