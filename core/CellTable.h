// SPDX-License-Identifier: GPL-3.0-or-later
// CellTable: the rectangles of text cells in which every result of the simulation lives.
//
// A cell keeps the last text written to it through any resizing, a cell never written reads as the
// empty text, and any text can be written and read back. The extent (RowCount x ColCount) only says
// what a grid shows and what the computations loop over; cells outside it are kept.
//
// The site table of the largest case has 10,000,001 rows and 121 columns of "0" and "1" cells, so
// texts are not kept as strings. Columns 0 .. 127 of every row are kept as two bits a cell in pages of
// 32768 rows (a "written" bit and a "value" bit), and a row label that is the row's own number costs
// one bit. Only other texts, and cells outside those columns, are kept as strings:
//   written 1, value 0 -> "0"       written 1, value 1 -> "1"
//   written 0, value 0 -> ""        written 0, value 1 -> another text, kept in a side map
//   label bit (column 0 only) -> FormatInteger(row)
// Pages are mapped, four at a time in huge pages where the system offers them, when a cell in them
// is first written; the system zero-fills them, so resizing never copies or touches cells.
//
// A reduction marks every site cell of every molecule row written, so most pages end up with the
// same written bits on every row. Such pages share one read-only written plane holding that
// pattern; a page gets a plane of its own only when one of its rows differs. The site table of the
// largest case thus needs memory for its value bits alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mvsim {

class CellTable {
 public:
  static constexpr int kPackedColumns = 128;
  static constexpr int kWordsPerRow = kPackedColumns / 64;
  static constexpr int kRowsPerPage = 32768;
  static constexpr int kWordsPerPage = kRowsPerPage * kWordsPerRow;

  static constexpr int kLabelWordsPerPage = kRowsPerPage / 64;

  // The packed cells of kRowsPerPage rows; row r of the page owns words
  // [r * kWordsPerRow, (r + 1) * kWordsPerRow) of `value` and `written` (kWordsPerPage words each),
  // column c being bit c % 64 of word c / 64; bit r % 64 of label[r / 64] is row r's label bit.
  // The written plane may be shared with other pages: it changes only through the table.
  struct Page {
    std::uint64_t* value;
    const std::uint64_t* written;
    std::uint64_t* label;
  };
  using RowWords = std::array<std::uint64_t, kWordsPerRow>;

  CellTable(std::int32_t rowCount, std::int32_t colCount);
  ~CellTable();
  CellTable(CellTable&&) noexcept;
  CellTable& operator=(CellTable&&) noexcept;
  CellTable(const CellTable&) = delete;
  CellTable& operator=(const CellTable&) = delete;
  // A table of the same extent with the same text in every cell, inside the extent or not. It
  // takes as much memory as this one: copies are made on purpose, never by accident.
  CellTable Copy() const;

  // Whether no cell was ever written.
  bool IsEmpty() const { return segments_.empty() && otherTexts_.empty(); }
  std::int32_t RowCount() const { return rowCount_; }
  std::int32_t ColCount() const { return colCount_; }
  void SetRowCount(std::int32_t rowCount) { rowCount_ = rowCount; }
  void SetColCount(std::int32_t colCount) { colCount_ = colCount; }

  // Any (column, row) may be read or written, inside the extent or not.
  std::string Cell(std::int32_t col, std::int32_t row) const;
  void SetCell(std::int32_t col, std::int32_t row, std::string_view text);

  // --- Packed access, for the reduction and the analysis of the site table ---

  // Makes sure the pages holding rows 0 .. lastRow exist. Throws std::bad_alloc before any cell
  // changes when the memory cannot be had.
  void ReservePackedRows(std::int32_t lastRow);
  std::size_t PageCount() const { return pages_.size(); }
  // The page holding row `pageIndex * kRowsPerPage`, or null when no cell of it was ever written.
  Page* PageAt(std::size_t pageIndex) {
    return pageIndex < pages_.size() && pages_[pageIndex].value != nullptr ? &pages_[pageIndex] : nullptr;
  }
  const Page* PageAt(std::size_t pageIndex) const {
    return pageIndex < pages_.size() && pages_[pageIndex].value != nullptr ? &pages_[pageIndex] : nullptr;
  }
  // Whether every cell ever written (and not cleared since) lies in columns firstCol .. lastCol
  // (within the packed columns), rows firstRow .. lastRow. Reads the written bits of pages that
  // share them once, so it costs little for a site table.
  bool WrittenOnlyWithin(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                         std::int32_t lastRow) const;
  // Forgets the texts other than "", "0", "1" and the row labels that cells of columns firstCol ..
  // lastCol (within the packed columns), rows firstRow .. lastRow hold, as writing the cells over
  // would.
  void EraseOtherTexts(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow, std::int32_t lastRow);
  // For rows firstRow .. lastRow: clears the written bits in `clear`, then sets those in `set`, word
  // by word of each row; value bits, labels and other texts are left alone. Maps the pages if need
  // be. Throws std::bad_alloc before any cell changes when the memory cannot be had.
  void RewriteWrittenBits(std::int32_t firstRow, std::int32_t lastRow, const RowWords& clear, const RowWords& set);

 private:
  // One mapping holding the value planes and labels of kPagesPerSegment pages.
  class Segment;
  // One page's worth of written bits, in a mapping of its own.
  class Plane;
  static constexpr std::size_t kPagesPerSegment = 4;
  static std::uint64_t Key(std::int32_t col, std::int32_t row) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) | static_cast<std::uint32_t>(row);
  }
  static bool IsPacked(std::int32_t col, std::int32_t row) { return col >= 0 && col < kPackedColumns && row >= 0; }
  Page& EnsurePage(std::size_t pageIndex);
  // Maps the segments holding pages 0 .. lastPage that are not mapped yet; all or none.
  void MapPages(std::size_t lastPage);
  // The shared plane whose every row holds `pattern`.
  std::shared_ptr<Plane> PatternPlane(const RowWords& pattern);
  // The page's written plane, made its own first if it was shared.
  std::uint64_t* OwnWritten(std::size_t pageIndex);

  std::int32_t rowCount_;
  std::int32_t colCount_;
  std::vector<std::unique_ptr<Segment>> segments_;
  std::vector<Page> pages_;  // views into the segments; null pointers where none is mapped
  // Each mapped page's written plane, and whether it is a shared pattern (else the page's own).
  std::vector<std::shared_ptr<Plane>> writtenPlanes_;
  std::vector<bool> writtenShared_;
  std::map<RowWords, std::weak_ptr<Plane>> patterns_;
  std::unordered_map<std::uint64_t, std::string> otherTexts_;
};

}  // namespace mvsim
