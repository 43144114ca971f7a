// SPDX-License-Identifier: GPL-3.0-or-later
// The string grid: painting, scrolling and selection over one cell table.
#include "ui/widgets/StringGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "ui/app/ErrorReporting.h"
#include "ui/widgets/GridCopy.h"
#include "ui/widgets/WidgetGeometry.h"

namespace mvsim::ui {
namespace {

// Draws the part of a cell table that is in sight and turns mouse, key and scroll bar input into a
// scroll position and a selected rectangle. Refresh reads the table's extent, and the geometry
// helpers work from that stored extent, not from the table. Moves of the current cell go through
// MoveCurrent, which clamps the cell, scrolls to it, repaints and notifies. topRow_ and leftCol_
// are table positions; the scroll bars hold the same positions less the fixed rows and columns, so
// the two must be kept in step. While busy_ is set the table is not read and a stored picture is
// painted.
constexpr int kLine = 1;        // every cell is followed by a line this wide
constexpr int kTextMargin = 2;  // space between a cell's left edge and its text
const QColor kLineColour{192, 192, 192};

}  // namespace

StringGrid::StringGrid(const CellTable& table, const Shape& shape, QWidget* parent)
    : QAbstractScrollArea(parent),
      table_(table),
      shape_(shape),
      defaultColumnWidth_(Scaled(shape.defaultColumnWidth)),
      rowHeight_(Scaled(shape.rowHeight)) {
  for (const int width : shape_.columnWidths) columnWidths_.push_back(Scaled(width));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  // The view and both selection corners start at the first cell past the headings; Refresh then
  // clamps them to the real extent.
  topRow_ = shape_.fixedRows;
  leftCol_ = shape_.fixedColumns;
  anchor_ = current_ = QPoint(shape_.fixedColumns, shape_.fixedRows);
  Refresh();
}

StringGrid::~StringGrid() = default;

void StringGrid::SetTableBusy(bool busy) {
  if (busy == busy_) return;
  // The picture is taken before busy_ is set, because grab() paints through paintEvent, which
  // would otherwise draw the still empty picture_.
  if (busy) picture_ = viewport()->grab();
  busy_ = busy;
  if (!busy) picture_ = QPixmap();
  // Leaving the busy state only repaints with the old extent. Refresh does nothing while busy_ is
  // set, so it has to be called after SetTableBusy(false), not before.
  viewport()->update();
}

void StringGrid::Refresh() {
  if (busy_) return;
  // The counts come first because the clamps below depend on them. An empty table counts as one
  // row by one column.
  rowCount_ = std::max(1, table_.RowCount());
  colCount_ = std::max(1, table_.ColCount());
  anchor_ = ClampToScrolling(anchor_);
  current_ = ClampToScrolling(current_);
  topRow_ = std::clamp(topRow_, shape_.fixedRows, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, shape_.fixedColumns, MaxLeftCol());
  UpdateScrollBars();
  viewport()->update();
  emit TableRefreshed();
}

QString StringGrid::CellText(std::int32_t col, std::int32_t row) const {
  if (busy_) return {};
  return QString::fromUtf8(table_.Cell(col, row));
}

// The test for a negative column precedes the cast to size_t, which would turn -1 into a huge
// index.
int StringGrid::ColumnWidth(std::int32_t col) const {
  return col >= 0 && static_cast<std::size_t>(col) < columnWidths_.size() ? columnWidths_[col] : defaultColumnWidth_;
}

// The sum includes the line after each fixed column, so it is also the x where the scrolling
// columns start: widths 40 and 60 give 41 + 61 = 102.
int StringGrid::FixedWidth() const {
  int width = 0;
  for (int col = 0; col < shape_.fixedColumns && col < colCount_; ++col) width += ColumnWidth(col) + kLine;
  return width;
}

int StringGrid::FixedHeight() const { return std::min(shape_.fixedRows, rowCount_) * (rowHeight_ + kLine); }

// Fixed columns are placed from the left edge whatever the scroll position. A scrolling column is
// placed by adding up widths from leftCol_, and one cut by the right edge still counts as in
// sight.
int StringGrid::ColumnLeft(std::int32_t col) const {
  if (col < 0 || col >= colCount_) return -1;
  int x = 0;
  if (col < shape_.fixedColumns) {
    for (int c = 0; c < col; ++c) x += ColumnWidth(c) + kLine;
    return x;
  }
  if (col < leftCol_) return -1;
  x = FixedWidth();
  const int width = viewport()->width();
  for (std::int32_t c = leftCol_; c < col; ++c) {
    x += ColumnWidth(c) + kLine;
    if (x >= width) return -1;
  }
  return x;
}

int StringGrid::RowTop(std::int32_t row) const {
  if (row < 0 || row >= rowCount_) return -1;
  if (row < shape_.fixedRows) return row * (rowHeight_ + kLine);
  if (row < topRow_) return -1;
  // The product is 64-bit because a far row can exceed an int: at 25 pixels a row that happens
  // after about 85.9 million rows.
  const std::int64_t y = FixedHeight() + static_cast<std::int64_t>(row - topRow_) * (rowHeight_ + kLine);
  return y < viewport()->height() ? static_cast<int>(y) : -1;
}

int StringGrid::FullyVisibleRows() const {
  // The last row may lose its line and still be whole, hence the added kLine. With a viewport of
  // 124, fixed height 25 and rows of 24, room is 100 and 100 / 25 gives 4 rows; without it, 99 /
  // 25 would give 3. The result is at least 1, so paging still moves in a tiny viewport.
  const int room = viewport()->height() - FixedHeight() + kLine;
  return std::max(1, room / (rowHeight_ + kLine));
}

std::int32_t StringGrid::LastFullyVisibleCol() const { return LastFullyVisibleColFrom(leftCol_); }

// Returns leftCol itself when even that column is too wide, so the result is never left of the
// starting column.
std::int32_t StringGrid::LastFullyVisibleColFrom(std::int32_t leftCol) const {
  const int width = viewport()->width();
  int x = FixedWidth();
  std::int32_t col = leftCol;
  while (col < colCount_ && x + ColumnWidth(col) <= width) {
    x += ColumnWidth(col) + kLine;
    ++col;
  }
  return std::max(leftCol, col - 1);
}

// With 11 rows, one of them fixed, and 4 fully visible, the last top row is 11 - 4 = 7, which
// shows rows 7 to 10. The lower bound also keeps the std::clamp calls valid, as their upper limit
// may not be below the lower one.
std::int32_t StringGrid::MaxTopRow() const { return std::max(shape_.fixedRows, rowCount_ - FullyVisibleRows()); }

std::int32_t StringGrid::MaxLeftCol() const {
  // The leftmost column from which the last column still fits whole.
  const int room = viewport()->width() - FixedWidth();
  int used = 0;
  std::int32_t col = colCount_ - 1;
  for (; col >= shape_.fixedColumns; --col) {
    used += ColumnWidth(col) + kLine;
    // The line after the last column may be cut off, so it is left out of the comparison. With
    // room 200 and ten columns of 64, used grows 65, 130, 195, 260; 259 is too much at column 6,
    // so the result is 7.
    if (used - kLine > room) break;
  }
  // When the last column alone is too wide, col + 1 would be colCount_; the inner min brings it
  // back to the last column.
  return std::max(shape_.fixedColumns, std::min(colCount_ - 1, col + 1));
}

void StringGrid::UpdateScrollBars() {
  // setRange can change a bar's value, and the scrollContentsBy that follows overwrites topRow_ or
  // leftCol_. The locals keep the intended position, which is written back at the end.
  const std::int32_t top = topRow_;
  const std::int32_t left = leftCol_;
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, MaxTopRow() - shape_.fixedRows);
  vertical->setPageStep(FullyVisibleRows());
  vertical->setValue(top - shape_.fixedRows);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, MaxLeftCol() - shape_.fixedColumns);
  horizontal->setPageStep(std::max(1, LastFullyVisibleCol() - left + 1));
  horizontal->setValue(left - shape_.fixedColumns);
  topRow_ = top;
  leftCol_ = left;
}

void StringGrid::ScrollTo(std::int32_t topRow, std::int32_t leftCol) {
  // Each scroll bar's move reads both bars back (scrollContentsBy), so both are set from locals.
  const std::int32_t top = std::clamp(topRow, shape_.fixedRows, MaxTopRow());
  const std::int32_t left = std::clamp(leftCol, shape_.fixedColumns, MaxLeftCol());
  verticalScrollBar()->setValue(top - shape_.fixedRows);
  horizontalScrollBar()->setValue(left - shape_.fixedColumns);
  topRow_ = top;
  leftCol_ = left;
  viewport()->update();
}

// dx and dy only tell which bar moved. The new position comes from the bar's own value, so bar
// value 6 with one fixed row means top row 7.
void StringGrid::scrollContentsBy(int dx, int dy) {
  // The scroll bars count whole rows and columns past the fixed ones.
  if (dy != 0) topRow_ = shape_.fixedRows + verticalScrollBar()->value();
  if (dx != 0) leftCol_ = shape_.fixedColumns + horizontalScrollBar()->value();
  viewport()->update();
}

void StringGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A larger viewport shows more rows and so lowers MaxTopRow; the position is brought back into
  // range before the bars are set from it.
  topRow_ = std::clamp(topRow_, shape_.fixedRows, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, shape_.fixedColumns, MaxLeftCol());
  UpdateScrollBars();
}

// In a table with headings only, the inner max keeps the upper limit from falling below the lower
// one. The result is then the first position past the headings, which lies outside the table.
QPoint StringGrid::ClampToScrolling(QPoint cell) const {
  return {std::clamp(cell.x(), shape_.fixedColumns, std::max(shape_.fixedColumns, colCount_ - 1)),
          std::clamp(cell.y(), shape_.fixedRows, std::max(shape_.fixedRows, rowCount_ - 1))};
}

// Both corners are inclusive, so a single cell has width and height 1. Anchor (3, 5) and current
// (1, 8) give columns 1 to 3 and rows 5 to 8.
QRect StringGrid::Selection() const {
  return {QPoint(std::min(anchor_.x(), current_.x()), std::min(anchor_.y(), current_.y())),
          QPoint(std::max(anchor_.x(), current_.x()), std::max(anchor_.y(), current_.y()))};
}

void StringGrid::Select(QPoint anchor, QPoint current) {
  anchor_ = ClampToScrolling(anchor);
  // Passing true keeps the anchor just set; false would replace it with the current cell.
  MoveCurrent(current, true);
}

void StringGrid::SelectAll() {
  // The current cell goes to the top left, so the view stays at the start of the table.
  anchor_ = ClampToScrolling(QPoint(colCount_ - 1, rowCount_ - 1));
  MoveCurrent(QPoint(shape_.fixedColumns, shape_.fixedRows), true);
}

void StringGrid::CopySelection() {
  if (busy_) return;
  const QRect cells = CopiedCells(Selection(), shape_.fixedColumns, shape_.fixedRows);
  // The rectangle is checked first, so a refused selection never has its text built and the
  // clipboard keeps what it held.
  const QString refusal = CopyRefusal(cells);
  if (!refusal.isEmpty()) {
    ShowRefusalMessage(refusal);
    return;
  }
  QApplication::clipboard()->setText(TabSeparatedText(table_, cells));
}

QMenu* StringGrid::CreateContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &StringGrid::CopySelection);
  copy->setShortcut(QKeySequence::Copy);
  QAction* all = menu->addAction(QStringLiteral("Select All"), this, &StringGrid::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  return menu;
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (busy_) return;
  QMenu* menu = CreateContextMenu();
  // popup() returns at once while the menu stays open, so the menu has to delete itself on
  // closing. The table may become busy meanwhile, which is why CopySelection tests busy_ again.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void StringGrid::EnsureVisible(QPoint cell) {
  std::int32_t top = topRow_;
  if (cell.y() < top) {
    top = cell.y();
  } else if (cell.y() >= top + FullyVisibleRows()) {
    // Scrolls just far enough to make the cell the last whole row: with 4 rows visible, row 5
    // gives 5 - 4 + 1 = 2, and rows 2 to 5 are shown.
    top = cell.y() - FullyVisibleRows() + 1;
  }
  std::int32_t left = leftCol_;
  if (cell.x() < left) {
    left = cell.x();
  } else {
    // Columns differ in width: shift one at a time until the cell's column fits whole.
    const std::int32_t maxLeft = MaxLeftCol();
    while (left < cell.x() && left < maxLeft && cell.x() > LastFullyVisibleColFrom(left)) ++left;
  }
  if (top != topRow_ || left != leftCol_) ScrollTo(top, left);
}

// Without extend the anchor follows, which shrinks the selection to one cell. Callers may pass a
// cell outside the table, since it is clamped before use.
void StringGrid::MoveCurrent(QPoint cell, bool extend) {
  current_ = ClampToScrolling(cell);
  if (!extend) anchor_ = current_;
  EnsureVisible(current_);
  viewport()->update();
  NotifyCurrentCell();
}

void StringGrid::NotifyCurrentCell() {
  // Moves made without the focus are not signalled; focusInEvent reports the current cell once the
  // focus arrives.
  if (hasFocus()) emit CurrentCellMoved();
}

QRect StringGrid::VisualCellRect(std::int32_t col, std::int32_t row) const {
  const int x = ColumnLeft(col);
  const int y = RowTop(row);
  if (x < 0 || y < 0) return {};
  return {x, y, ColumnWidth(col), rowHeight_};
}

QPoint StringGrid::CellAt(QPoint point) const {
  if (point.x() < 0 || point.y() < 0 || point.x() >= viewport()->width() || point.y() >= viewport()->height())
    return {-1, -1};
  std::int32_t row = -1;
  const int fixedHeight = FixedHeight();
  if (point.y() < fixedHeight) {
    row = point.y() / (rowHeight_ + kLine);
  } else {
    // The line below a row belongs to that row. With topRow_ 7, fixed height 25 and rows of 25
    // pixels with their line, y = 80 gives 7 + 55 / 25 = row 9.
    row = topRow_ + (point.y() - fixedHeight) / (rowHeight_ + kLine);
  }
  std::int32_t col = -1;
  int x = 0;
  for (std::int32_t c = 0; c < shape_.fixedColumns && c < colCount_; ++c) {
    if (point.x() < x + ColumnWidth(c) + kLine) {
      col = c;
      break;
    }
    x += ColumnWidth(c) + kLine;
  }
  // Runs only if no fixed column was hit, and goes on from the x where the fixed columns ended.
  for (std::int32_t c = leftCol_; col < 0 && c < colCount_ && x < viewport()->width(); ++c) {
    if (point.x() < x + ColumnWidth(c) + kLine) col = c;
    x += ColumnWidth(c) + kLine;
  }
  if (col < 0 || row >= rowCount_) return {-1, -1};
  return {col, row};
}

void StringGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(event->rect(), colours.color(QPalette::Base));
  if (busy_) {
    painter.drawPixmap(0, 0, picture_);
    return;
  }

  const int width = viewport()->width();
  const int height = viewport()->height();
  const QRect selection = Selection();
  const bool focused = hasFocus();

  // The rows and columns in sight: the fixed ones, then the scrolling ones from the top-left.
  std::vector<std::int32_t> rows;
  for (std::int32_t row = 0; row < shape_.fixedRows && row < rowCount_; ++row) rows.push_back(row);
  // The test is on a row's top edge, so a row cut by the bottom of the viewport is painted too.
  for (std::int32_t row = topRow_, y = FixedHeight(); row < rowCount_ && y < height; ++row, y += rowHeight_ + kLine)
    rows.push_back(row);
  std::vector<std::int32_t> cols;
  for (std::int32_t col = 0; col < shape_.fixedColumns && col < colCount_; ++col) cols.push_back(col);
  // In the step, x grows by the width of the old column before col advances; the other order would
  // add the wrong width.
  for (std::int32_t col = leftCol_, x = FixedWidth(); col < colCount_ && x < width;
       x += ColumnWidth(col) + kLine, ++col)
    cols.push_back(col);

  int y = 0;
  for (const std::int32_t row : rows) {
    int x = 0;
    for (const std::int32_t col : cols) {
      const QRect cell(x, y, ColumnWidth(col), rowHeight_);
      const bool fixed = row < shape_.fixedRows || col < shape_.fixedColumns;
      const bool isCurrent = QPoint(col, row) == current_;
      // With the focus, the current cell keeps the plain background and gets a dotted frame, so it
      // stands out inside the selection. Without it, the cell is highlighted like the rest.
      const bool highlighted = !fixed && selection.contains(col, row) && !(focused && isCurrent);
      QColor background = colours.color(QPalette::Base);
      QColor foreground = colours.color(QPalette::Text);
      if (fixed) {
        background = colours.color(QPalette::Button);
        foreground = colours.color(QPalette::ButtonText);
      } else if (highlighted) {
        background = colours.color(QPalette::Highlight);
        foreground = colours.color(QPalette::HighlightedText);
      }
      painter.fillRect(cell, background);
      painter.setPen(foreground);
      painter.drawText(cell.adjusted(kTextMargin, 0, -kTextMargin, 0),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, CellText(col, row));
      if (focused && isCurrent && !fixed) {
        painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
        // shrunk to stay inside the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
      }
      painter.setPen(fixed ? colours.color(QPalette::Dark) : kLineColour);
      // right() is the cell's last pixel column, so the line goes one further: a cell at x = 0
      // with width 64 ends at 63 and its line is at 64.
      painter.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom() + 1);
      painter.drawLine(cell.left(), cell.bottom() + 1, cell.right() + 1, cell.bottom() + 1);
      x += cell.width() + kLine;
    }
    y += rowHeight_ + kLine;
  }
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  if (busy_) return;
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // The focus is taken before the move because NotifyCurrentCell is silent without it.
  setFocus(Qt::MouseFocusReason);
  const QPoint cell = CellAt(event->position().toPoint());
  if (cell.x() < shape_.fixedColumns || cell.y() < shape_.fixedRows) return;  // headings, or no cell
  MoveCurrent(cell, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
  if (busy_) return;
  if ((event->buttons() & Qt::LeftButton) == 0) return;
  // Dragging past an edge extends the selection one row or column further and scrolls.
  const QPoint point = event->position().toPoint();
  QPoint target = current_;
  if (point.y() >= viewport()->height()) {
    // This is the first row not wholly in sight, so MoveCurrent scrolls down to it, or clamps it
    // at the table's end.
    target.ry() = topRow_ + FullyVisibleRows();
  } else if (point.y() < FixedHeight()) {
    target.ry() = topRow_ - 1;
  } else {
    target.ry() = CellAt({0, point.y()}).y();
  }
  if (point.x() >= viewport()->width()) {
    target.rx() = LastFullyVisibleCol() + 1;
  } else if (point.x() < FixedWidth()) {
    target.rx() = leftCol_ - 1;
  } else {
    // The column is looked up no lower than the first scrolling row, so a pointer below the last
    // row or outside the viewport still finds its column.
    const QPoint under = CellAt({point.x(), std::max(0, std::min(point.y(), FixedHeight()))});
    if (under.x() >= 0) target.rx() = under.x();
  }
  // A row of -1 means the pointer is below the last row or no row lies above; the current row then
  // stays.
  if (target.y() < 0) target.ry() = current_.y();
  MoveCurrent(target, true);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void StringGrid::wheelEvent(QWheelEvent* event) {
  if (busy_) return;
  // The base class passes the wheel to the scroll bars, whose moves come back through
  // scrollContentsBy.
  QAbstractScrollArea::wheelEvent(event);
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  if (busy_) return;
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    event->accept();
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  const int page = FullyVisibleRows();
  QPoint target = current_;
  switch (event->key()) {
    case Qt::Key_Up:
      target.ry() -= 1;
      break;
    case Qt::Key_Down:
      target.ry() += 1;
      break;
    case Qt::Key_Left:
      target.rx() -= 1;
      break;
    case Qt::Key_Right:
      target.rx() += 1;
      break;
    case Qt::Key_PageUp:
      target.ry() -= page;
      // The view moves by the same page as the cell, so away from the table's ends the cell keeps
      // its place on the screen.
      ScrollTo(topRow_ - page, leftCol_);
      break;
    case Qt::Key_PageDown:
      target.ry() += page;
      ScrollTo(topRow_ + page, leftCol_);
      break;
    case Qt::Key_Home:
      target.rx() = shape_.fixedColumns;
      if (control) target.ry() = shape_.fixedRows;
      break;
    case Qt::Key_End:
      target.rx() = colCount_ - 1;
      if (control) target.ry() = rowCount_ - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Clamp before any arithmetic can leave the range of a 32-bit row number.
  target.ry() = std::clamp(target.y(), 0, std::max(0, rowCount_ - 1));
  MoveCurrent(target, extend);
  event->accept();
}

void StringGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The current cell is painted differently with and without the focus, so both focus events
  // repaint.
  viewport()->update();
  NotifyCurrentCell();
}

void StringGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace mvsim::ui
