// SPDX-License-Identifier: GPL-3.0-or-later
// The tab-separated text of a grid's selection.
#include "ui/widgets/GridCopy.h"

#include <QLocale>

#include <string>

namespace mvsim::ui {

// Turns a grid selection into text for the clipboard: the rectangle is widened over the headings,
// counted against the limit, then written out. TabSeparatedText does not check the limit, so
// CopyRefusal has to be asked first, with the widened rectangle. With 2 fixed rows, rows 2 to 5
// become 0 to 5, while 3 to 5 stay.
QRect CopiedCells(const QRect& selection, int fixedColumns, int fixedRows) {
  QRect cells = selection;
  if (cells.top() == fixedRows) cells.setTop(0);
  if (cells.left() == fixedColumns) cells.setLeft(0);
  return cells;
}

std::int64_t CellCount(const QRect& cells) {
  if (cells.isEmpty()) return 0;
  // Widened before multiplying: 100,000 by 50,000 cells is 5 billion, too many for a 32-bit int.
  return std::int64_t{cells.width()} * std::int64_t{cells.height()};
}

QString TabSeparatedText(const CellTable& table, const QRect& cells) {
  std::string text;
  // QRect's bottom and right are inclusive, hence <=.
  for (int row = cells.top(); row <= cells.bottom(); ++row) {
    for (int col = cells.left(); col <= cells.right(); ++col) {
      if (col != cells.left()) text += '\t';
      text += table.Cell(col, row);
    }
    text += '\n';
  }
  return QString::fromUtf8(text);
}

QString CopyRefusal(const QRect& cells) {
  const std::int64_t count = CellCount(cells);
  if (count <= kMaxCopiedCells) return {};
  const QLocale english(QLocale::English);
  return QStringLiteral(
             "The selection holds %1 cells, more than the %2 a copy takes. Select fewer cells, or write the "
             "results to a file: \"Save\" in the Monte Carlo window writes the series, and mvsim-batch prints "
             "the species tables (mvsim-batch analyze) and writes the report (mvsim-batch series --output FILE).")
      .arg(english.toString(static_cast<qlonglong>(count)), english.toString(static_cast<qlonglong>(kMaxCopiedCells)));
}

}  // namespace mvsim::ui
