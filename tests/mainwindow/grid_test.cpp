/*
 * Checks LookupGridRow and LogGridRows on QTableWidget grids filled row by row, with row 0 as the
 * header and null entries as cells without an item. The tests cover header skipping, exact
 * matching, missing cells, narrow grids and header-only grids.
 */
#include "link/line_sink.h"
#include "mainwindow/grid.h"
#include "platform/clock.h"

#include <QTableWidget>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

// Row 0 holds the header texts; a null entry leaves the cell without an item.
void fill(QTableWidget &grid, const std::vector<std::vector<const char *>> &rows) {
    // Cells past the grid's columnCount are dropped, and short rows leave their later cells
    // without items.
    grid.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        const auto &cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(cells.size()) && c < grid.columnCount(); ++c) {
            if (cells[static_cast<std::size_t>(c)])
                grid.setItem(r, c,
                             new QTableWidgetItem(QString::fromUtf8(cells[static_cast<std::size_t>(c)])));
        }
    }
}

} // namespace

// The search starts below the header: "Caption" is found at row 3, "open" fails by case and gives
// 0, and "" matches row 5, whose key cell has no item.
TEST(LookupGridRow, FindsTheFirstDataRowWhoseKeyMatchesExactly) {
    QTableWidget grid(0, 2);
    fill(grid,
         {{"Caption", "x"}, {"Open", "1"}, {"Close", "2"}, {"Caption", "3"}, {"Open", "4"}, {nullptr, "5"}});
    const struct {
        const char *text;
        int row;
    } cases[] = {{"Open", 1}, {"Close", 2}, {"Caption", 3}, {"open", 0}, {"Missing", 0}, {"", 5}};
    for (const auto &c : cases)
        EXPECT_EQ(LookupGridRow(QString::fromUtf8(c.text), &grid), c.row) << c.text;

    QTableWidget headerOnly(0, 2);
    fill(headerOnly, {{"Caption", "x"}});
    // With only a header, even the header's own text gives 0.
    EXPECT_EQ(LookupGridRow(QStringLiteral("Caption"), &headerOnly), 0);
}

// Each data row becomes "Header:text, " for columns 2 to 8, and a missing item or a missing header
// logs as empty.
TEST(LogGridRows, LogsColumnsTwoToEightOfEveryRowBelowTheHeader) {
    VirtualClock clock;
    ScopedClock use(clock);
    VectorLineSink sink;
    QTableWidget grid(0, 9);
    fill(grid, {{"No", "Tick", "ID", "Baud", "Type", "Ver", "State", "Step", "Result"},
                {"1", "x", "3", "9600", "A", "1.0", "Idle", nullptr, "Done"},
                {"2", "", "7", "19200", "B", "2.0", "Busy", "4", ""}});
    EXPECT_EQ(LogGridRows(&grid, sink), 0);
    EXPECT_EQ(sink.Lines,
              (std::vector<QString>{"ID:3, Baud:9600, Type:A, Ver:1.0, State:Idle, Step:, Result:Done, ",
                                    "ID:7, Baud:19200, Type:B, Ver:2.0, State:Busy, Step:4, Result:, "}));
    // The clock is pumped once per logged row, so two rows give 2.
    EXPECT_EQ(clock.pumpCount(), 2);

    // With only 4 columns, the five absent columns log as ":" each.
    QTableWidget narrow(0, 4);
    fill(narrow, {{"No", "Tick", "ID", "Baud"}, {"1", "", "5", "38400"}});
    sink.Lines.clear();
    LogGridRows(&narrow, sink);
    EXPECT_EQ(sink.Lines, std::vector<QString>{"ID:5, Baud:38400, :, :, :, :, :, "});

    QTableWidget headerOnly(0, 9);
    fill(headerOnly, {{"No", "Tick", "ID"}});
    sink.Lines.clear();
    LogGridRows(&headerOnly, sink);
    EXPECT_TRUE(sink.Lines.empty());
}
