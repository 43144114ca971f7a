// Cell storage of CellTable: packed codes for "0", "1" and row labels, a side map for other texts.
#include "core/CellTable.h"

#include <sys/mman.h>

#include <new>

#include "core/NumberText.h"

namespace mvsim {
namespace {

// A row label is stored as one bit only when the text is exactly the row's own number.
bool IsRowNumber(std::string_view text, std::int32_t row) { return row >= 0 && text == FormatInteger(row); }

}  // namespace

// Value planes of the segment's pages, then their written planes (2 MiB each, so each can be one
// huge page), then their label bits.
class CellTable::Segment {
 public:
  static constexpr std::size_t kPlaneBytes = kPagesPerSegment * kWordsPerPage * sizeof(std::uint64_t);
  static constexpr std::size_t kLabelBytes = kPagesPerSegment * kLabelWordsPerPage * sizeof(std::uint64_t);
  static constexpr std::size_t kBytes = 2 * kPlaneBytes + kLabelBytes;
  static constexpr std::size_t kAlignment = std::size_t{2} << 20;

  Segment() {
    // Map more than needed and trim, so that both planes start on a huge-page boundary.
    const std::size_t reserved = kBytes + kAlignment;
    void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kAlignment - 1) & ~(kAlignment - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + kBytes;
    const std::uintptr_t end = start + reserved;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    base_ = reinterpret_cast<std::uint64_t*>(aligned);
    ::madvise(base_, 2 * kPlaneBytes, MADV_HUGEPAGE);  // only advice: small pages work the same
  }
  ~Segment() { ::munmap(base_, kBytes); }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  Page PageView(std::size_t i) const {
    std::uint64_t* value = base_ + i * kWordsPerPage;
    std::uint64_t* written = base_ + (kPagesPerSegment + i) * kWordsPerPage;
    std::uint64_t* label = base_ + 2 * kPagesPerSegment * kWordsPerPage + i * kLabelWordsPerPage;
    return Page{value, written, label};
  }

 private:
  std::uint64_t* base_{nullptr};
};

CellTable::CellTable(std::int32_t rowCount, std::int32_t colCount) : rowCount_{rowCount}, colCount_{colCount} {}
CellTable::~CellTable() = default;
CellTable::CellTable(CellTable&&) noexcept = default;
CellTable& CellTable::operator=(CellTable&&) noexcept = default;

void CellTable::MapPages(std::size_t lastPage) {
  const std::size_t segmentCount = lastPage / kPagesPerSegment + 1;
  // Map every missing segment first, so that a failure leaves the table as it was.
  std::vector<std::unique_ptr<Segment>> fresh;
  for (std::size_t s = 0; s < segmentCount; ++s) {
    if (s >= segments_.size() || !segments_[s]) fresh.push_back(std::make_unique<Segment>());
  }
  if (segments_.size() < segmentCount) segments_.resize(segmentCount);
  if (pages_.size() < segmentCount * kPagesPerSegment) pages_.resize(segmentCount * kPagesPerSegment, Page{});
  auto next = fresh.begin();
  for (std::size_t s = 0; s < segmentCount; ++s) {
    if (segments_[s]) continue;
    segments_[s] = std::move(*next++);
    for (std::size_t i = 0; i < kPagesPerSegment; ++i) pages_[s * kPagesPerSegment + i] = segments_[s]->PageView(i);
  }
}

CellTable::Page& CellTable::EnsurePage(std::size_t pageIndex) {
  if (PageAt(pageIndex) == nullptr) MapPages(pageIndex);
  return pages_[pageIndex];
}

void CellTable::ReservePackedRows(std::int32_t lastRow) {
  if (lastRow < 0) return;
  MapPages(static_cast<std::size_t>(lastRow) / kRowsPerPage);
}

std::string CellTable::Cell(std::int32_t col, std::int32_t row) const {
  if (IsPacked(col, row)) {
    const Page* page = PageAt(static_cast<std::size_t>(row) / kRowsPerPage);
    if (page == nullptr) return {};
    const std::size_t inPage = static_cast<std::size_t>(row) % kRowsPerPage;
    if (col == 0 && ((page->label[inPage / 64] >> (inPage % 64)) & 1u)) return FormatInteger(row);
    const std::size_t word = inPage * kWordsPerRow + static_cast<std::size_t>(col) / 64;
    const std::uint64_t bit = std::uint64_t{1} << (col % 64);
    const bool written = (page->written[word] & bit) != 0;
    const bool value = (page->value[word] & bit) != 0;
    if (written) return value ? "1" : "0";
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
  const bool isLabel = col == 0 && IsRowNumber(text, row);
  const bool isDigit = text == "0" || text == "1";
  if (text.empty() && PageAt(pageIndex) == nullptr) {
    otherTexts_.erase(Key(col, row));
    return;
  }
  Page& page = EnsurePage(pageIndex);
  // Forget whatever the cell held before, then record the new text in the cheapest form.
  if (page.value[word] & bit & ~page.written[word]) otherTexts_.erase(Key(col, row));
  page.value[word] &= ~bit;
  page.written[word] &= ~bit;
  if (col == 0) page.label[inPage / 64] &= ~(std::uint64_t{1} << (inPage % 64));
  if (isLabel) {
    page.label[inPage / 64] |= std::uint64_t{1} << (inPage % 64);
  } else if (isDigit) {
    page.written[word] |= bit;
    if (text == "1") page.value[word] |= bit;
  } else if (!text.empty()) {
    page.value[word] |= bit;
    otherTexts_.insert_or_assign(Key(col, row), std::string{text});
  }
}

bool CellTable::HasOtherTexts(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                              std::int32_t lastRow) const {
  for (const auto& [key, text] : otherTexts_) {
    const auto col = static_cast<std::int32_t>(key >> 32);
    const auto row = static_cast<std::int32_t>(key & 0xffffffffu);
    if (col >= firstCol && col <= lastCol && row >= firstRow && row <= lastRow) return true;
  }
  return false;
}

void CellTable::EraseOtherTexts(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                                std::int32_t lastRow) {
  for (auto it = otherTexts_.begin(); it != otherTexts_.end();) {
    const auto col = static_cast<std::int32_t>(it->first >> 32);
    const auto row = static_cast<std::int32_t>(it->first & 0xffffffffu);
    if (col >= firstCol && col <= lastCol && row >= firstRow && row <= lastRow) {
      if (IsPacked(col, row)) {
        Page* page = PageAt(static_cast<std::size_t>(row) / kRowsPerPage);
        const std::size_t inPage = static_cast<std::size_t>(row) % kRowsPerPage;
        page->value[inPage * kWordsPerRow + static_cast<std::size_t>(col) / 64] &= ~(std::uint64_t{1} << (col % 64));
      }
      it = otherTexts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace mvsim
