/*
 * Both grid helpers skip the header row 0 and read a cell without an item as empty text.
 */
#include "mainwindow/grid.h"

#include <QTableWidget>

namespace hvn {

namespace {

QString cellText(const QTableWidget *grid, int row, int column) {
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

int LookupGridRow(const QString &text, const QTableWidget *grid) {
    if (!grid)
        return 0;
    for (int row = 1; row < grid->rowCount(); ++row) {
        if (cellText(grid, row, 0) == text)
            return row;
    }
    return 0;
}

int LogGridRows(const QTableWidget *grid, LineSink &sink) {
    constexpr int FirstColumn = 2;
    constexpr int LastColumn = 8;
    if (!grid)
        return 0;
    for (int row = 1; row < grid->rowCount(); ++row) {
        QString line;
        // Each pair takes its name from row 0 of the same column, e.g. a header Volt over a cell
        // 230 gives "Volt:230, "; the last pair keeps its trailing separator.
        for (int column = FirstColumn; column <= LastColumn; ++column)
            line += cellText(grid, 0, column) + QLatin1Char(':') + cellText(grid, row, column) +
                    QStringLiteral(", ");
        LogLine(sink, line);
    }
    return 0;
}

} // namespace hvn
