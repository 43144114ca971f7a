// SPDX-License-Identifier: GPL-3.0-or-later
// Cell storage of CellTable: packed codes for "0", "1" and row labels, a side map for other texts.
#include "core/CellTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/HugePageMemory.h"
#include "core/NumberText.h"

namespace mvsim {
namespace {

// A row label is stored as one bit only when the text is exactly the row's own number.
bool IsRowNumber(std::string_view text, std::int32_t row) { return row >= 0 && text == FormatInteger(row); }

}  // namespace

// Value planes of the segment's pages (one huge page together), then their label bits.
class CellTable::Segment {
 public:
  static constexpr std::size_t kPlaneBytes = kPagesPerSegment * kWordsPerPage * sizeof(std::uint64_t);
  static constexpr std::size_t kLabelBytes = kPagesPerSegment * kLabelWordsPerPage * sizeof(std::uint64_t);
  // 4 pages x 65,536 words x 8 bytes make 2,097,152 bytes, so the value planes fill exactly one
  // huge page. The labels, 4 x 512 x 8 = 16,384 bytes, follow behind it.
  static_assert(kPlaneBytes == kHugePageBytes);

  Segment() : memory_{kPlaneBytes + kLabelBytes} {}

  std::uint64_t* Value(std::size_t i) const { return Base() + i * kWordsPerPage; }
  std::uint64_t* Label(std::size_t i) const {
    return Base() + kPagesPerSegment * kWordsPerPage + i * kLabelWordsPerPage;
  }

 private:
  std::uint64_t* Base() const { return static_cast<std::uint64_t*>(memory_.Data()); }
  HugePageMemory memory_;
};

// Written bits of one page, zero-filled by the system.
class CellTable::Plane {
 public:
  static constexpr std::size_t kBytes = kWordsPerPage * sizeof(std::uint64_t);

  // When the mapping fails the constructor throws, so the destructor never sees an invalid
  // address.
  Plane() {
    void* raw = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    words = static_cast<std::uint64_t*>(raw);
  }
  ~Plane() { ::munmap(words, kBytes); }
  // The object owns its mapping, and a copy would unmap the same address twice. Planes are
  // therefore passed around by shared_ptr.
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  std::uint64_t* words;
};

CellTable::CellTable(std::int32_t rowCount, std::int32_t colCount) : rowCount_{rowCount}, colCount_{colCount} {}
// The destructor and the moves are defaulted here, not in the header, because destroying a
// unique_ptr<Segment> needs the complete Segment type.
CellTable::~CellTable() = default;
CellTable::CellTable(CellTable&&) noexcept = default;
CellTable& CellTable::operator=(CellTable&&) noexcept = default;

CellTable CellTable::Copy() const {
  CellTable copy{rowCount_, colCount_};
  // The side map is copied before the early return, because a table whose texts all lie outside
  // the packed columns has no segments at all.
  copy.otherTexts_ = otherTexts_;
  if (segments_.empty()) return copy;
  copy.MapPages(segments_.size() * kPagesPerSegment - 1);
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    if (pages_[p].value == nullptr) continue;
    // Value bits and labels are edited in place by their table, so each table needs its own. Only
    // written planes can be shared.
    std::memcpy(copy.pages_[p].value, pages_[p].value, kWordsPerPage * sizeof(std::uint64_t));
    std::memcpy(copy.pages_[p].label, pages_[p].label, kLabelWordsPerPage * sizeof(std::uint64_t));
    if (writtenShared_[p]) {
      // A shared plane never changes in place, so both tables may hold it.
      copy.writtenPlanes_[p] = writtenPlanes_[p];
    } else {
      copy.writtenPlanes_[p] = std::make_shared<Plane>();
      std::memcpy(copy.writtenPlanes_[p]->words, writtenPlanes_[p]->words, Plane::kBytes);
    }
    copy.writtenShared_[p] = writtenShared_[p];
    // MapPages left this pointer on the copy's plane of no written bits, so it has to follow the
    // plane chosen above.
    copy.pages_[p].written = copy.writtenPlanes_[p]->words;
  }
  return copy;
}

void CellTable::MapPages(std::size_t lastPage) {
  // Whole segments are mapped, from page 0 up: lastPage 5 gives 5 / 4 + 1 = 2 segments, hence
  // pages 0 .. 7.
  const std::size_t segmentCount = lastPage / kPagesPerSegment + 1;
  // Map every missing segment first, so that a failure leaves the table as it was. New pages share
  // the plane of no written bits.
  std::vector<std::unique_ptr<Segment>> fresh;
  for (std::size_t s = 0; s < segmentCount; ++s) {
    if (s >= segments_.size() || !segments_[s]) fresh.push_back(std::make_unique<Segment>());
  }
  if (fresh.empty()) return;
  const std::shared_ptr<Plane> unwritten = PatternPlane(RowWords{});
  const std::size_t pageCount = segmentCount * kPagesPerSegment;
  if (segments_.size() < segmentCount) segments_.resize(segmentCount);
  if (pages_.size() < pageCount) {
    pages_.resize(pageCount, Page{});
    writtenPlanes_.resize(pageCount);
    writtenShared_.resize(pageCount, true);
  }
  auto next = fresh.begin();
  for (std::size_t s = 0; s < segmentCount; ++s) {
    // This skips the same segments that the counting loop above skipped, so `next` runs through
    // `fresh` exactly once.
    if (segments_[s]) continue;
    segments_[s] = std::move(*next++);
    for (std::size_t i = 0; i < kPagesPerSegment; ++i) {
      const std::size_t p = s * kPagesPerSegment + i;
      pages_[p] = Page{segments_[s]->Value(i), unwritten->words, segments_[s]->Label(i)};
      writtenPlanes_[p] = unwritten;
      writtenShared_[p] = true;
    }
  }
}

// The cache holds weak pointers: a plane lives as long as some page uses it, and asking for its
// pattern later builds a new one. Callers must not write into the result, since other pages may be
// reading it.
std::shared_ptr<CellTable::Plane> CellTable::PatternPlane(const RowWords& pattern) {
  if (const auto found = patterns_.find(pattern); found != patterns_.end()) {
    if (std::shared_ptr<Plane> plane = found->second.lock()) return plane;
  }
  auto plane = std::make_shared<Plane>();
  // A fresh mapping is already zero, so the empty pattern needs no writing.
  if (pattern != RowWords{}) {
    for (std::size_t w = 0; w < kWordsPerPage; ++w) plane->words[w] = pattern[w % kWordsPerRow];
  }
  // Dropping the entries whose planes are gone keeps the map from growing with every pattern ever
  // used.
  std::erase_if(patterns_, [](const auto& entry) { return entry.second.expired(); });
  patterns_[pattern] = plane;
  return plane;
}

// Copy on write: the new plane is allocated and filled before anything is switched, so a bad_alloc
// leaves the page sharing as before. The view in pages_ must be redirected too, or readers would
// go on seeing the shared plane.
std::uint64_t* CellTable::OwnWritten(std::size_t pageIndex) {
  if (writtenShared_[pageIndex]) {
    auto own = std::make_shared<Plane>();
    std::memcpy(own->words, writtenPlanes_[pageIndex]->words, Plane::kBytes);
    writtenPlanes_[pageIndex] = std::move(own);
    writtenShared_[pageIndex] = false;
    pages_[pageIndex].written = writtenPlanes_[pageIndex]->words;
  }
  return writtenPlanes_[pageIndex]->words;
}

void CellTable::RewriteWrittenBits(std::int32_t firstRow, std::int32_t lastRow, const RowWords& clear,
                                   const RowWords& set) {
  // An empty range, or one wholly below row 0, changes nothing. A range that only starts below row
  // 0 is cut to begin there.
  if (lastRow < firstRow || lastRow < 0) return;
  firstRow = std::max(firstRow, 0);
  MapPages(static_cast<std::size_t>(lastRow) / kRowsPerPage);
  const std::size_t firstPage = static_cast<std::size_t>(firstRow) / kRowsPerPage;
  const std::size_t lastPage = static_cast<std::size_t>(lastRow) / kRowsPerPage;
  // For rows 1 .. 100000, page 0 is cut (row 0 lies outside), pages 1 and 2 are whole, and page 3
  // (rows 98304 .. 131071) is cut.
  const auto wholePage = [&](std::size_t p) {
    return p * kRowsPerPage >= static_cast<std::size_t>(firstRow) &&
           (p + 1) * kRowsPerPage - 1 <= static_cast<std::size_t>(lastRow);
  };
  // First every plane the change needs: a shared page inside the rows moves to the pattern that
  // results; one cut by the rows gets a copy of its own. A failure here changes nothing.
  std::vector<std::shared_ptr<Plane>> next(lastPage - firstPage + 1);
  for (std::size_t p = firstPage; p <= lastPage; ++p) {
    // A page with a plane of its own needs no new memory; the second loop edits it in place, even
    // when the rows cover it entirely.
    if (!writtenShared_[p]) continue;
    const std::uint64_t* current = writtenPlanes_[p]->words;
    if (wholePage(p)) {
      RowWords pattern{};
      // The first row stands for all rows of a shared plane. A bit in both masks ends up set:
      // current 0110, clear 0100, set 0101 gives 0111.
      for (std::size_t w = 0; w < kWordsPerRow; ++w) pattern[w] = (current[w] & ~clear[w]) | set[w];
      next[p - firstPage] = PatternPlane(pattern);
    } else {
      next[p - firstPage] = std::make_shared<Plane>();
      std::memcpy(next[p - firstPage]->words, current, Plane::kBytes);
    }
  }
  for (std::size_t p = firstPage; p <= lastPage; ++p) {
    if (auto& plane = next[p - firstPage]) {
      // A whole page now points at a plane that already holds the result, so it stays shared and
      // the row loop below must skip it. A cut page has become the owner of its copy and goes on
      // to be edited.
      writtenShared_[p] = wholePage(p);
      writtenPlanes_[p] = std::move(plane);
      pages_[p].written = writtenPlanes_[p]->words;
    }
    if (writtenShared_[p]) continue;
    std::uint64_t* written = writtenPlanes_[p]->words;
    // The bounds are rows within the page, `end` excluded. For rows 1 .. 100000, page 0 gets 1 ..
    // 32768 and page 3 gets 0 .. 100001 - 98304 = 1697.
    const std::size_t begin =
        std::max<std::size_t>(static_cast<std::size_t>(firstRow), p * kRowsPerPage) - p * kRowsPerPage;
    const std::size_t end =
        std::min<std::size_t>(static_cast<std::size_t>(lastRow) + 1, (p + 1) * kRowsPerPage) - p * kRowsPerPage;
    for (std::size_t row = begin; row < end; ++row) {
      for (std::size_t w = 0; w < kWordsPerRow; ++w) {
        std::uint64_t& word = written[row * kWordsPerRow + w];
        word = (word & ~clear[w]) | set[w];
      }
    }
  }
}

// The reference points into pages_, so it holds only until a later call maps more pages and the
// vector grows.
CellTable::Page& CellTable::EnsurePage(std::size_t pageIndex) {
  if (PageAt(pageIndex) == nullptr) MapPages(pageIndex);
  return pages_[pageIndex];
}

void CellTable::ReservePackedRows(std::int32_t lastRow) {
  if (lastRow < 0) return;
  // For lastRow 10,000,000 the last page is 305, which takes 77 segments, or 308 pages. The
  // table's extent is not changed.
  MapPages(static_cast<std::size_t>(lastRow) / kRowsPerPage);
}

std::string CellTable::Cell(std::int32_t col, std::int32_t row) const {
  if (IsPacked(col, row)) {
    const Page* page = PageAt(static_cast<std::size_t>(row) / kRowsPerPage);
    if (page == nullptr) return {};
    const std::size_t inPage = static_cast<std::size_t>(row) % kRowsPerPage;
    // The label comes first because a labelled cell has neither its written nor its value bit set
    // and would otherwise read as empty.
    if (col == 0 && ((page->label[inPage / 64] >> (inPage % 64)) & 1u)) return FormatInteger(row);
    // Column 70 of row 40000 is in page 1, row 7232 of it: word 7232 x 2 + 1 = 14465, bit 6.
    const std::size_t word = inPage * kWordsPerRow + static_cast<std::size_t>(col) / 64;
    const std::uint64_t bit = std::uint64_t{1} << (col % 64);
    const bool written = (page->written[word] & bit) != 0;
    const bool value = (page->value[word] & bit) != 0;
    if (written) return value ? "1" : "0";
    // Past this point the cell is either outside the packed area or marked as holding another
    // text, and both are looked up in the side map.
    if (!value) return {};
  }
  const auto found = otherTexts_.find(Key(col, row));
  return found == otherTexts_.end() ? std::string{} : found->second;
}

void CellTable::SetCell(std::int32_t col, std::int32_t row, std::string_view text) {
  if (!IsPacked(col, row)) {
    if (text.empty()) {
      otherTexts_.erase(Key(col, row));
    } else {
      otherTexts_.insert_or_assign(Key(col, row), std::string{text});
    }
    return;
  }
  const std::size_t pageIndex = static_cast<std::size_t>(row) / kRowsPerPage;
  const std::size_t inPage = static_cast<std::size_t>(row) % kRowsPerPage;
  const std::size_t word = inPage * kWordsPerRow + static_cast<std::size_t>(col) / 64;
  const std::uint64_t bit = std::uint64_t{1} << (col % 64);
  // The label wins over the digit: "0" in row 0 or "1" in row 1 of column 0 is stored as a label,
  // with no written bit.
  const bool isLabel = col == 0 && IsRowNumber(text, row);
  const bool isDigit = text == "0" || text == "1";
  // Clearing a cell in an unmapped page must not map one just to record nothing.
  if (text.empty() && PageAt(pageIndex) == nullptr) {
    otherTexts_.erase(Key(col, row));
    return;
  }
  Page& page = EnsurePage(pageIndex);
  // The written bit is set for a digit only. A page that shares its written plane gets one of its
  // own only when the bit changes, so rewriting a "0" or "1" costs no memory.
  const bool writtenAfter = isDigit && !isLabel;
  const bool writtenBefore = (page.written[word] & bit) != 0;
  // OwnWritten can throw, so it runs before any bit of the cell changes. It replaces the plane but
  // leaves pages_ in place, so `page` stays valid.
  std::uint64_t* written = writtenAfter != writtenBefore ? OwnWritten(pageIndex) : nullptr;
  // Forget whatever the cell held before, then record the new text in the cheapest form.
  if (page.value[word] & bit & ~page.written[word]) otherTexts_.erase(Key(col, row));
  // The value bit is cleared only after the test above, which needs it to tell whether the side
  // map holds a text for this cell.
  page.value[word] &= ~bit;
  // The pointer is set only when the bit has to change, so flipping it gives the wanted state.
  if (written != nullptr) written[word] ^= bit;
  if (col == 0) page.label[inPage / 64] &= ~(std::uint64_t{1} << (inPage % 64));
  if (isLabel) {
    page.label[inPage / 64] |= std::uint64_t{1} << (inPage % 64);
  } else if (isDigit) {
    if (text == "1") page.value[word] |= bit;
  } else if (!text.empty()) {
    page.value[word] |= bit;
    otherTexts_.insert_or_assign(Key(col, row), std::string{text});
  }
}

bool CellTable::WrittenOnlyWithin(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                                  std::int32_t lastRow) const {
  const auto inside = [&](std::int64_t col, std::int64_t row) {
    return col >= firstCol && col <= lastCol && row >= firstRow && row <= lastRow;
  };
  // This covers cells outside the packed columns and also packed cells with other texts, whose
  // written bit is 0 and which the plane scan below would miss.
  for (const auto& [key, text] : otherTexts_) {
    if (!inside(static_cast<std::int32_t>(key >> 32), static_cast<std::int32_t>(key & 0xffffffffu))) return false;
  }
  RowWords columns{};
  // Columns 1 .. 64, for example, give every bit but bit 0 in word 0, and bit 0 alone in word 1.
  for (std::int32_t c = std::max(firstCol, 0); c <= std::min(lastCol, kPackedColumns - 1); ++c) {
    columns[static_cast<std::size_t>(c) / 64] |= std::uint64_t{1} << (c % 64);
  }
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const Page& page = pages_[p];
    if (page.value == nullptr) continue;
    const std::int64_t pageFirst = static_cast<std::int64_t>(p) * kRowsPerPage;
    const bool wholePageInside = pageFirst >= firstRow && pageFirst + kRowsPerPage - 1 <= lastRow;
    for (std::size_t w = 0; w < kLabelWordsPerPage; ++w) {
      // Each turn takes the lowest set bit and then removes it. Bit 3 of word 1 is row 67 of the
      // page, in column 0.
      for (std::uint64_t bits = page.label[w]; bits != 0; bits &= bits - 1) {
        if (!inside(0, pageFirst + static_cast<std::int64_t>(w * 64) + std::countr_zero(bits))) return false;
      }
    }
    // A shared plane holds one pattern in every row.
    const std::size_t rowsToRead = writtenShared_[p] && wholePageInside ? 1 : kRowsPerPage;
    for (std::size_t r = 0; r < rowsToRead; ++r) {
      const bool rowInside =
          pageFirst + static_cast<std::int64_t>(r) >= firstRow && pageFirst + static_cast<std::int64_t>(r) <= lastRow;
      for (std::size_t w = 0; w < kWordsPerRow; ++w) {
        const std::uint64_t allowed = rowInside ? columns[w] : 0;
        if ((page.written[r * kWordsPerRow + w] & ~allowed) != 0) return false;
      }
    }
  }
  return true;
}

void CellTable::EraseOtherTexts(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                                std::int32_t lastRow) {
  // The loop walks the side map, not the rectangle, so its cost depends on the number of stored
  // texts and not on the number of rows.
  for (auto it = otherTexts_.begin(); it != otherTexts_.end();) {
    const auto col = static_cast<std::int32_t>(it->first >> 32);
    const auto row = static_cast<std::int32_t>(it->first & 0xffffffffu);
    if (col >= firstCol && col <= lastCol && row >= firstRow && row <= lastRow) {
      if (IsPacked(col, row)) {
        Page* page = PageAt(static_cast<std::size_t>(row) / kRowsPerPage);
        const std::size_t inPage = static_cast<std::size_t>(row) % kRowsPerPage;
        // The value bit has to go with the text. Left behind, it would turn the cell into "1" as
        // soon as RewriteWrittenBits set its written bit.
        page->value[inPage * kWordsPerRow + static_cast<std::size_t>(col) / 64] &= ~(std::uint64_t{1} << (col % 64));
      }
      // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
      it = otherTexts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace mvsim
