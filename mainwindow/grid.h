#pragma once
// Lookups and dumps on string grids. Our grids are QTableWidgets whose row 0 is an ordinary row holding
// the header texts (not the widget's own header), so row numbers here are the widget's row indexes and
// data rows start at 1. Column 0 holds each row's key. A cell without an item reads as empty text.
#include "link/line_sink.h"

#include <QString>

class QTableWidget;

namespace hvn {

// The first row from row 1 down whose column-0 text equals text exactly; 0 when none does.
int LookupGridRow(const QString &text, const QTableWidget *grid);
// One LogLine per row below the header: for columns 2 to 8, header text, ":", cell text, ", ".
int LogGridRows(const QTableWidget *grid, LineSink &sink);

} // namespace hvn
