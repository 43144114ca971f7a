// CellTable: every text comes back as written, wherever it is and however the table was resized.
#include <gtest/gtest.h>

#include <string>

#include "core/CellTable.h"

namespace mvsim {
namespace {

struct CellCase {
  const char* name;
  std::int32_t col;
  std::int32_t row;
  const char* text;
};

constexpr CellCase kCells[] = {
    {"digit in a packed column", 1, 1, "1"},
    {"zero in a packed column", 5, 2, "0"},
    {"last column of the first word", 63, 3, "1"},
    {"first column of the second word", 64, 3, "0"},
    {"last packed column", 127, 4, "1"},
    {"first column kept as a string", 128, 4, "1"},
    {"far column", 1000, 7, "Run #1000"},
    {"negative column", -1, 3, "x"},
    {"negative row", 2, -5, "y"},
    {"row label", 0, 12345, "12345"},
    {"label that is not the row's own number", 0, 12344, "12346"},
    {"row number outside column 0", 1, 77, "77"},
    {"digit with a blank", 2, 8, "1 "},
    {"two digits", 2, 9, "01"},
    {"long text", 3, 9, "PtCl2bpy-(MV2+)4(MV+d)0"},
    {"eight-bit bytes", 4, 9, "\xff\x01\x7f"},
    {"first row of the second page", 2, CellTable::kRowsPerPage, "1"},
    {"last row of the first page", 2, CellTable::kRowsPerPage - 1, "0"},
    {"largest molecule row", 120, 10000000, "1"},
    {"largest row label", 0, 10000000, "10000000"},
};

TEST(CellTable, EveryTextReadsBackAsWritten) {
  CellTable table{5, 5};
  for (const auto& cell : kCells) table.SetCell(cell.col, cell.row, cell.text);
  for (const auto& cell : kCells) {
    SCOPED_TRACE(cell.name);
    EXPECT_EQ(table.Cell(cell.col, cell.row), cell.text);
  }
}

TEST(CellTable, NeverWrittenCellsReadEmpty) {
  CellTable table{10001, 5};
  EXPECT_EQ(table.Cell(0, 0), "");
  EXPECT_EQ(table.Cell(3, 500), "");
  table.SetCell(1, 1, "1");
  EXPECT_EQ(table.Cell(2, 1), "");
  EXPECT_EQ(table.Cell(0, 1), "");
  EXPECT_EQ(table.Cell(1, 2), "");
  table.ReservePackedRows(100000);
  EXPECT_EQ(table.Cell(4, 99999), "");
}

TEST(CellTable, EachWriteReplacesWhateverTheCellHeld) {
  // Every pair of kinds in both orders: "", "0", "1", another text, the row's own number.
  const char* kTexts[] = {"", "0", "1", "abc", "9"};
  for (const char* before : kTexts) {
    for (const char* after : kTexts) {
      for (const std::int32_t col : {0, 1, 200}) {
        SCOPED_TRACE(std::string{"'"} + before + "' then '" + after + "' in column " + std::to_string(col));
        CellTable table{1, 1};
        table.SetCell(col, 9, before);
        table.SetCell(col, 9, after);
        EXPECT_EQ(table.Cell(col, 9), after);
        // No stale string is left behind for a text that is kept in packed form: forgetting the
        // cell's other text leaves such a text as it is, and empties any other.
        const std::string text{after};
        const bool keptAsString = text == "abc" || (text == "9" && col != 0);
        if (col < CellTable::kPackedColumns) {
          table.EraseOtherTexts(col, col, 9, 9);
          EXPECT_EQ(table.Cell(col, 9), keptAsString ? "" : text);
        }
      }
    }
  }
}

TEST(CellTable, ResizingKeepsEveryCell) {
  CellTable table{10, 10};
  table.SetCell(3, 9, "kept");
  table.SetCell(9, 2, "1");
  table.SetRowCount(5);
  table.SetColCount(2);
  EXPECT_EQ(table.RowCount(), 5);
  EXPECT_EQ(table.ColCount(), 2);
  EXPECT_EQ(table.Cell(3, 9), "kept");
  EXPECT_EQ(table.Cell(9, 2), "1");
  table.SetRowCount(10);
  table.SetColCount(10);
  EXPECT_EQ(table.Cell(3, 9), "kept");
  EXPECT_EQ(table.Cell(9, 2), "1");
}

TEST(CellTable, OtherTextsAreErasedByRectangle) {
  CellTable table{10, 10};
  table.SetCell(2, 2, "a");
  table.SetCell(5, 5, "b");
  table.SetCell(0, 3, "label");
  table.SetCell(1, 1, "1");
  table.EraseOtherTexts(3, 4, 0, 9);
  EXPECT_EQ(table.Cell(2, 2), "a");
  EXPECT_EQ(table.Cell(0, 3), "label");
  table.EraseOtherTexts(0, 2, 1, 3);
  EXPECT_EQ(table.Cell(2, 2), "");
  EXPECT_EQ(table.Cell(0, 3), "");
  EXPECT_EQ(table.Cell(5, 5), "b");
  EXPECT_EQ(table.Cell(1, 1), "1");
}

TEST(CellTable, RewrittenBitsCoverTheirRowsAndEachPageKeepsItsOwnChanges) {
  // Rows 1 .. three pages and a bit: the first and last pages are cut by the range, the middle
  // ones are wholly inside it and end up sharing their written bits.
  constexpr std::int32_t kLast = 3 * CellTable::kRowsPerPage + 100;
  CellTable table{kLast + 1, 4};
  table.SetCell(2, 0, "0");          // row 0: outside the range
  table.SetCell(2, kLast + 1, "1");  // the row after it
  table.SetCell(5, 40000, "1");      // a column the rewrite does not touch
  table.SetCell(1, 50000, "text");   // another text stays until its value bit says otherwise
  const CellTable::RowWords sites{0b1110u, 0u};
  table.RewriteWrittenBits(1, kLast, CellTable::RowWords{0b1111u, 0u}, sites);

  EXPECT_EQ(table.Cell(2, 0), "0");
  EXPECT_EQ(table.Cell(2, kLast + 1), "1");
  EXPECT_EQ(table.Cell(3, kLast + 1), "");
  EXPECT_EQ(table.Cell(5, 40000), "1");
  for (const std::int32_t row : {1, CellTable::kRowsPerPage - 1, CellTable::kRowsPerPage, 70000, kLast}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(table.Cell(1, row), row == 50000 ? "1" : "0");
    EXPECT_EQ(table.Cell(3, row), "0");
    EXPECT_EQ(table.Cell(4, row), "");
  }

  // A change to one row of a page that shares its bits reaches no other row or page.
  table.SetCell(2, 70000, "x");
  table.SetCell(3, 70001, "");
  table.SetCell(1, 70002, "1");
  EXPECT_EQ(table.Cell(2, 70000), "x");
  EXPECT_EQ(table.Cell(3, 70001), "");
  EXPECT_EQ(table.Cell(1, 70002), "1");
  for (const std::int32_t row : {69999, 70003, 40000, 2 * CellTable::kRowsPerPage - 1, 2 * CellTable::kRowsPerPage}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(table.Cell(2, row), "0");
    EXPECT_EQ(table.Cell(3, row), "0");
  }

  // Rewriting again turns the changed page back into digits, keeping what lies outside the columns.
  table.RewriteWrittenBits(1, kLast, CellTable::RowWords{0b1111u, 0u}, sites);
  EXPECT_EQ(table.Cell(3, 70001), "0");
  EXPECT_EQ(table.Cell(5, 40000), "1");
  EXPECT_EQ(table.Cell(4, 70000), "");
}

TEST(CellTable, MovedTableKeepsItsCells) {
  CellTable table{3, 3};
  table.SetCell(1, 1, "1");
  table.SetCell(2, 2, "two");
  CellTable moved{std::move(table)};
  EXPECT_EQ(moved.Cell(1, 1), "1");
  EXPECT_EQ(moved.Cell(2, 2), "two");
  EXPECT_EQ(moved.RowCount(), 3);
}

}  // namespace
}  // namespace mvsim
