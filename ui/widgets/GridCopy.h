// SPDX-License-Identifier: GPL-3.0-or-later
// What "Copy" puts on the clipboard from a grid: the selected rectangle as tab-separated text, the
// way a spreadsheet pastes it.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

#include "core/CellTable.h"

namespace mvsim::ui {

// The most cells one copy takes. A million cells is about ten megabytes of text: more than that is
// no longer a selection to paste (a spreadsheet holds about a million rows), building it would hold
// up the windows, and the full site table of ten million molecules would be over a gigabyte. Such
// tables go to a file instead: "Save" in the Monte Carlo window, or mvsim-batch.
inline constexpr std::int64_t kMaxCopiedCells = 1'000'000;

// The cells a copy takes (x = column, y = row): the selection of scrolling cells, widened to take
// in the heading rows when it starts at the first row below them, and the fixed columns when it
// starts at the first column after them.
QRect CopiedCells(const QRect& selection, int fixedColumns, int fixedRows);

std::int64_t CellCount(const QRect& cells);

// The cells of `table` as text: the cells of a row joined by a tab, every row ended by a line
// break. Cells outside the table's extent read as empty.
QString TabSeparatedText(const CellTable& table, const QRect& cells);

// Why a copy of `cells` is refused, or the empty text when it is not.
QString CopyRefusal(const QRect& cells);

}  // namespace mvsim::ui
