// SPDX-License-Identifier: GPL-3.0-or-later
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

// A site table of rows 1 .. kSiteRows with labels and sites 1 .. 4, as a reduction leaves it.
constexpr std::int32_t kSiteRows = 2 * CellTable::kRowsPerPage + 10;
CellTable SiteLikeTable() {
  CellTable table{kSiteRows + 1, 5};
  table.RewriteWrittenBits(1, kSiteRows, CellTable::RowWords{0b11111u, 0u}, CellTable::RowWords{0b11110u, 0u});
  for (const std::int32_t row : {1, 40000, kSiteRows}) table.SetCell(0, row, std::to_string(row));
  table.SetCell(3, 40000, "1");
  return table;
}

TEST(CellTable, WrittenOnlyWithinFindsEveryKindOfCellOutsideTheRectangle) {
  struct Case {
    const char* name;
    std::int32_t col, row;  // one more cell written, or col -1 for none
    std::string text;
    bool within;  // whether all lies within columns 0 .. 4, rows 1 .. kSiteRows
  };
  const Case cases[] = {
      {"the table alone", -1, 0, "", true},
      {"a digit in a column beyond", 5, 70, "0", false},
      {"a digit in a row beyond, in the last page", 2, kSiteRows + 1, "1", false},
      {"a digit in a page beyond", 2, 5 * CellTable::kRowsPerPage, "1", false},
      {"a digit in row 0", 1, 0, "0", false},
      {"a label in a row beyond", 0, kSiteRows + 3, std::to_string(kSiteRows + 3), false},
      {"another text beyond", 7, 3, "x", false},
      {"another text inside", 2, 3, "x", true},
      {"a cell cleared again", 2, 3, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellTable table = SiteLikeTable();
    if (c.col >= 0) table.SetCell(c.col, c.row, c.text);
    EXPECT_EQ(table.WrittenOnlyWithin(0, 4, 1, kSiteRows), c.within);
  }
  // The same table against a smaller rectangle, and an empty table against any.
  EXPECT_FALSE(SiteLikeTable().WrittenOnlyWithin(0, 3, 1, kSiteRows));
  EXPECT_FALSE(SiteLikeTable().WrittenOnlyWithin(0, 4, 1, kSiteRows - 1));
  EXPECT_TRUE(SiteLikeTable().WrittenOnlyWithin(0, 10, 1, 5 * CellTable::kRowsPerPage));
  EXPECT_TRUE(CellTable(3, 3).WrittenOnlyWithin(0, 0, 1, 1));
}

TEST(CellTable, ACopyHoldsEveryCellAndChangesApartFromTheOriginal) {
  CellTable table = SiteLikeTable();
  table.SetCell(7, kSiteRows + 20, "far");
  table.SetCell(2, 5, "7.5");
  CellTable copy = table.Copy();
  EXPECT_EQ(copy.RowCount(), table.RowCount());
  EXPECT_EQ(copy.ColCount(), table.ColCount());
  for (const std::int32_t row : {0, 1, 5, 40000, kSiteRows, kSiteRows + 20}) {
    for (std::int32_t col = 0; col <= 7; ++col) {
      SCOPED_TRACE(std::to_string(col) + "," + std::to_string(row));
      EXPECT_EQ(copy.Cell(col, row), table.Cell(col, row));
    }
  }
  copy.SetCell(3, 40000, "0");
  copy.SetCell(1, 7, "1");
  copy.RewriteWrittenBits(1, kSiteRows, CellTable::RowWords{0b11111u, 0u}, CellTable::RowWords{});
  EXPECT_EQ(table.Cell(3, 40000), "1");
  EXPECT_EQ(table.Cell(1, 7), "0");
  EXPECT_EQ(table.Cell(4, 40001), "0");
  EXPECT_EQ(copy.Cell(4, 40001), "");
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
