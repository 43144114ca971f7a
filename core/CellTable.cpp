// Cell storage of CellTable: packed codes for "0", "1" and row labels, a side map for other texts.
#include "core/CellTable.h"

#include <cstdlib>
#include <new>

#include "core/NumberText.h"

namespace mvsim {
namespace {

// A row label is stored as one bit only when the text is exactly the row's own number.
bool IsRowNumber(std::string_view text, std::int32_t row) { return row >= 0 && text == FormatInteger(row); }

}  // namespace

void CellTable::FreePage::operator()(Page* page) const noexcept { std::free(page); }

CellTable::CellTable(std::int32_t rowCount, std::int32_t colCount) : rowCount_{rowCount}, colCount_{colCount} {}
CellTable::~CellTable() = default;
CellTable::CellTable(CellTable&&) noexcept = default;
CellTable& CellTable::operator=(CellTable&&) noexcept = default;

CellTable::Page& CellTable::EnsurePage(std::size_t pageIndex) {
  if (pageIndex >= pages_.size()) pages_.resize(pageIndex + 1);
  auto& slot = pages_[pageIndex];
  if (!slot) {
    // calloc of a large block maps fresh zero pages: the untouched parts of a page cost nothing.
    auto* page = static_cast<Page*>(std::calloc(1, sizeof(Page)));
    if (page == nullptr) throw std::bad_alloc();
    slot.reset(page);
  }
  return *slot;
}

void CellTable::ReservePackedRows(std::int32_t lastRow) {
  if (lastRow < 0) return;
  const std::size_t lastPage = static_cast<std::size_t>(lastRow) / kRowsPerPage;
  // Allocate every missing page first, so that a failure leaves the cells as they were.
  std::vector<std::unique_ptr<Page, FreePage>> fresh;
  fresh.reserve(lastPage + 1);
  if (pages_.size() < lastPage + 1) pages_.reserve(lastPage + 1);
  for (std::size_t i = 0; i <= lastPage; ++i) {
    if (i < pages_.size() && pages_[i]) continue;
    auto* page = static_cast<Page*>(std::calloc(1, sizeof(Page)));
    if (page == nullptr) throw std::bad_alloc();
    fresh.emplace_back(page);
  }
  if (pages_.size() < lastPage + 1) pages_.resize(lastPage + 1);
  auto next = fresh.begin();
  for (std::size_t i = 0; i <= lastPage; ++i) {
    if (!pages_[i]) pages_[i] = std::move(*next++);
  }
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
