// SPDX-License-Identifier: GPL-3.0-or-later
// StringGrid: a read-only grid of text cells over one CellTable of the simulation.
//
// The grid shows exactly the extent of its table and nothing else; it keeps no copy of any cell and
// paints only the cells in sight, so a site table of 10,000,001 rows costs no more than one of ten.
// Like a spreadsheet it has fixed heading rows (and columns) that stay in place while the rest
// scrolls by whole rows and columns, 1-pixel lines between all cells, both scroll bars, and a
// rectangle of selected cells that Ctrl+C or the context menu copies. Screen readers see it as a
// table (see StringGridAccessible.h, which follows the grid's signals).
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <vector>

#include "core/CellTable.h"

class QMenu;

namespace mvsim::ui {

class StringGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Sizes in pixels at 96 dpi. Column c is columnWidths[c] wide where given, defaultColumnWidth
  // otherwise; every row is rowHeight high; a 1-pixel line follows every column and row.
  struct Shape {
    int fixedRows{1};
    int fixedColumns{0};
    int defaultColumnWidth{64};
    int rowHeight{24};
    std::vector<int> columnWidths;
  };

  StringGrid(const CellTable& table, const Shape& shape, QWidget* parent = nullptr);
  ~StringGrid() override;

  // Reads the table's extent again and repaints. Cheap whatever the extent: call it after every
  // action that may have written or resized the table.
  void Refresh();

  // While an action writes the tables on its worker thread, a grid reads nothing of its table: it
  // shows the picture it had when the action started, takes no input, and screen readers read its
  // cells as empty. Refresh once the action has ended.
  void SetTableBusy(bool busy);
  bool TableBusy() const { return busy_; }

  const CellTable& Table() const { return table_; }
  // The extent as of the last Refresh.
  std::int32_t RowCount() const { return rowCount_; }
  std::int32_t ColCount() const { return colCount_; }
  int FixedRows() const { return shape_.fixedRows; }
  int FixedColumns() const { return shape_.fixedColumns; }
  // The text of a cell as the grid shows it.
  QString CellText(std::int32_t col, std::int32_t row) const;

  // Column width and row height in screen pixels, without the line that follows.
  int ColumnWidth(std::int32_t col) const;
  int RowHeight() const { return rowHeight_; }

  // The first scrolling row and column in sight.
  std::int32_t TopRow() const { return topRow_; }
  std::int32_t LeftCol() const { return leftCol_; }

  // The selected rectangle (x = column, y = row); the current cell is one of its corners. Only
  // cells outside the fixed rows and columns can be selected.
  QRect Selection() const;
  QPoint CurrentCell() const { return current_; }
  // Selects from `anchor` to `current` (both clamped to the scrolling cells) and scrolls `current`
  // into sight.
  void Select(QPoint anchor, QPoint current);

  // Selects every scrolling cell; a copy then takes the headings too.
  void SelectAll();
  // Puts the selection on the clipboard as tab-separated text (see GridCopy.h), or shows why not.
  void CopySelection();
  // The menu the right mouse button opens: "Copy" and "Select All". The caller owns it.
  QMenu* CreateContextMenu();

  // Where a cell is on the viewport; empty when it is out of sight.
  QRect VisualCellRect(std::int32_t col, std::int32_t row) const;
  // The cell under a viewport point; (-1, -1) when there is none.
  QPoint CellAt(QPoint viewportPoint) const;

 signals:
  // The grid read its table's extent and texts again.
  void TableRefreshed();
  // The current cell moved while the grid has the focus.
  void CurrentCellMoved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int ColumnLeft(std::int32_t col) const;  // viewport x of a column in sight, -1 if not
  int RowTop(std::int32_t row) const;      // viewport y of a row in sight, -1 if not
  int FixedWidth() const;
  int FixedHeight() const;
  int FullyVisibleRows() const;
  std::int32_t LastFullyVisibleCol() const;
  std::int32_t LastFullyVisibleColFrom(std::int32_t leftCol) const;
  std::int32_t MaxTopRow() const;
  std::int32_t MaxLeftCol() const;
  void UpdateScrollBars();
  void ScrollTo(std::int32_t topRow, std::int32_t leftCol);
  void EnsureVisible(QPoint cell);
  QPoint ClampToScrolling(QPoint cell) const;
  void MoveCurrent(QPoint cell, bool extend);
  void NotifyCurrentCell();

  const CellTable& table_;
  Shape shape_;
  std::vector<int> columnWidths_;  // scaled
  int defaultColumnWidth_;         // scaled
  int rowHeight_;                  // scaled
  std::int32_t rowCount_{1};
  std::int32_t colCount_{1};
  std::int32_t topRow_{0};
  std::int32_t leftCol_{0};
  QPoint anchor_;
  QPoint current_;
  bool busy_{false};
  QPixmap picture_;  // what the viewport showed when the table became busy
};

}  // namespace mvsim::ui
