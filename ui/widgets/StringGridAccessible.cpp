// SPDX-License-Identifier: GPL-3.0-or-later
// Accessibility of the string grid.
#include "ui/widgets/StringGridAccessible.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <map>

#include "ui/widgets/StringGrid.h"

namespace mvsim::ui {
namespace {

// A selection may cover millions of site cells; lists handed to a screen reader stop here.
constexpr int kMaxListed = 65536;

// Maps each grid to its accessibility object, so a signal from the grid can find that object
// without creating one. The constructor enters it and the destructor takes it out. As a local
// static, the map is built on first use.
std::map<const StringGrid*, StringGridAccessible*>& Interfaces() {
  static std::map<const StringGrid*, StringGridAccessible*> interfaces;
  return interfaces;
}

// Qt offers an object's class names in turn, from the most derived upward. Returning null for
// other classes lets Qt go on to its other factories.
QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(StringGrid::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType())
    return new StringGridAccessible(static_cast<StringGrid*>(object));
  return nullptr;
}

// Stands for one cell by position only: text, rectangle and state are read from the grid at each
// call, so nothing here goes stale when a text changes. cellAt creates these objects and registers
// them with Qt, and ForgetCells deletes them.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CellAccessible(StringGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

  // The guarded pointer turns null when the grid is destroyed, and the table may have shrunk since
  // this cell was created, so both are checked.
  bool isValid() const override { return grid_ != nullptr && row_ < grid_->RowCount() && column_ < grid_->ColCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ != nullptr ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid() || (kind != QAccessible::Name && kind != QAccessible::Value)) return {};
    return grid_->CellText(column_, row_);
  }
  void setText(QAccessible::Text, const QString&) override {}  // the grids are never edited

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = grid_->VisualCellRect(column_, row_);
    // A cell scrolled out of sight has no rectangle; mapping its empty one would report a false
    // place on the screen.
    if (cell.isEmpty()) return {};
    return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }

  QAccessible::Role role() const override {
    if (grid_ == nullptr) return QAccessible::Cell;
    // Rows are tested first, so a corner cell in both a fixed row and a fixed column is a column
    // header.
    if (row_ < grid_->FixedRows()) return QAccessible::ColumnHeader;
    if (column_ < grid_->FixedColumns()) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    if (!isValid()) return state;
    const bool scrolling = row_ >= grid_->FixedRows() && column_ >= grid_->FixedColumns();
    state.selectable = scrolling;
    state.selected = isSelected();
    state.focusable = scrolling;
    // The grid widget holds the keyboard focus, so a cell counts as focused when it is the grid's
    // current cell and the grid has the focus.
    state.focused = scrolling && grid_->hasFocus() && grid_->CurrentCell() == QPoint(column_, row_);
    if (grid_->VisualCellRect(column_, row_).isEmpty()) {
      state.invisible = true;
      state.offscreen = true;
    }
    return state;
  }

  // Qt finds the table cell interface through this cast; without it tableCellInterface() would
  // return null and indexOfChild could not place the cell.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override {
    return isValid() && grid_->Selection().contains(column_, row_) && role() == QAccessible::Cell;
  }
  // Gives one header per fixed row, taken from this cell's own column. A cell that is itself in a
  // fixed row gets an empty list.
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QList<QAccessibleInterface*> headers;
    if (isValid() && row_ >= grid_->FixedRows())
      for (int row = 0; row < grid_->FixedRows(); ++row) headers.append(TableOf()->cellAt(row, column_));
    return headers;
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    QList<QAccessibleInterface*> headers;
    if (isValid() && column_ >= grid_->FixedColumns())
      for (int column = 0; column < grid_->FixedColumns(); ++column) headers.append(TableOf()->cellAt(row_, column));
    return headers;
  }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QAccessibleTableInterface* TableOf() const { return parent()->tableInterface(); }

  QPointer<StringGrid> grid_;
  int row_;
  int column_;
};

}  // namespace

void InstallStringGridAccessibility() {
  // The static initialiser runs once, so repeated calls install the factory a single time.
  static const bool kInstalled = [] {
    QAccessible::installFactory(GridFactory);
    return true;
  }();
  (void)kInstalled;
}

StringGridAccessible::StringGridAccessible(StringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {
  Interfaces()[grid] = this;
  // The lambdas capture the grid, not this object, and the handlers look up the current object
  // themselves. The connections are kept because this object can be destroyed before its grid.
  tableRefreshed_ = QObject::connect(grid, &StringGrid::TableRefreshed, grid, [grid] { TableChanged(grid); });
  currentCellMoved_ = QObject::connect(grid, &StringGrid::CurrentCellMoved, grid, [grid] { CurrentCellChanged(grid); });
}

StringGridAccessible::~StringGridAccessible() {
  QObject::disconnect(tableRefreshed_);
  QObject::disconnect(currentCellMoved_);
  // The search compares the stored object, not the grid, so it needs no valid widget pointer at
  // this point and leaves an entry that belongs to another object alone.
  for (auto it = Interfaces().begin(); it != Interfaces().end(); ++it) {
    if (it->second == this) {
      Interfaces().erase(it);
      break;
    }
  }
  ForgetCells();
}

void StringGridAccessible::TableChanged(StringGrid* grid) {
  const auto found = Interfaces().find(grid);
  if (found == Interfaces().end()) return;
  // Cells are dropped even when no screen reader is active, since a position from the old extent
  // may no longer exist.
  found->second->ForgetCells();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
  }
}

void StringGridAccessible::CurrentCellChanged(StringGrid* grid) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
  if (table == nullptr || table->tableInterface() == nullptr) return;
  const QPoint current = grid->CurrentCell();
  // The point holds x = column and y = row, while cellAt takes the row first. It returns null when
  // the current cell lies outside the table, as with headings only, and then no event is sent.
  if (QAccessibleInterface* cell = table->tableInterface()->cellAt(current.y(), current.x())) {
    QAccessibleEvent event(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

StringGrid* StringGridAccessible::Grid() const { return static_cast<StringGrid*>(widget()); }

// Qt owns the registered cells, so they are deleted through their ids. Pointers handed out earlier
// are invalid afterwards.
void StringGridAccessible::ForgetCells() {
  for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

QAccessible::Role StringGridAccessible::role() const { return QAccessible::Table; }

int StringGridAccessible::childCount() const {
  // The product is 64-bit and capped: 10,000,001 rows of 300 columns make 3,000,000,300 cells,
  // more than an int holds, so INT_MAX is returned.
  const qint64 cells = static_cast<qint64>(rowCount()) * columnCount();
  return static_cast<int>(std::min<qint64>(cells, INT_MAX));
}

QAccessibleInterface* StringGridAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0) return nullptr;
  // Children are numbered row by row: with 4 columns, index 9 is row 2, column 1. cellAt returns
  // null for an index past the last row.
  return cellAt(index / columns, index % columns);
}

int StringGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr || child->parent() == nullptr || child->parent()->object() != widget()) return -1;
  const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  if (cell == nullptr) return -1;
  // The reverse of child(): row 2, column 1 of 4 columns gives 2 * 4 + 1 = 9. A cell whose number
  // does not fit an int has no index and gives -1.
  const qint64 index = static_cast<qint64>(cell->rowIndex()) * columnCount() + cell->columnIndex();
  return index <= INT_MAX ? static_cast<int>(index) : -1;
}

QAccessibleInterface* StringGridAccessible::childAt(int x, int y) const {
  // Screen readers ask in screen coordinates, while CellAt expects a point on the viewport.
  const QPoint cell = Grid()->CellAt(Grid()->viewport()->mapFromGlobal(QPoint(x, y)));
  return cell.x() < 0 ? nullptr : cellAt(cell.y(), cell.x());
}

void* StringGridAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* StringGridAccessible::cellAt(int row, int column) const {
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
  // The row fills the upper 32 bits and the column the lower, so each cell has its own key: row 1,
  // column 2 gives 4294967298.
  const qint64 key = (static_cast<qint64>(row) << 32) | static_cast<quint32>(column);
  const auto found = cells_.constFind(key);
  // Asking again for a cell returns the same object until ForgetCells runs. Only cells that were
  // asked for are ever created.
  if (found != cells_.constEnd()) return QAccessible::accessibleInterface(*found);
  auto* cell = new CellAccessible(Grid(), row, column);
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

int StringGridAccessible::selectedCellCount() const {
  const QRect selection = Grid()->Selection();
  return static_cast<int>(std::min<qint64>(static_cast<qint64>(selection.width()) * selection.height(), INT_MAX));
}

QList<QAccessibleInterface*> StringGridAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  const QRect selection = Grid()->Selection();
  // Lists row by row up to the limit. For 100,000 rows of 2 columns it holds the first 32,768
  // rows, while selectedCellCount still reports 200,000.
  for (int row = selection.top(); row <= selection.bottom() && cells.size() < kMaxListed; ++row)
    for (int column = selection.left(); column <= selection.right() && cells.size() < kMaxListed; ++column)
      cells.append(cellAt(row, column));
  return cells;
}

QString StringGridAccessible::columnDescription(int column) const {
  // Only the first fixed row supplies the description, even when the grid has several.
  return Grid()->FixedRows() > 0 ? Grid()->CellText(column, 0) : QString();
}

QString StringGridAccessible::rowDescription(int row) const {
  return Grid()->FixedColumns() > 0 ? Grid()->CellText(0, row) : QString();
}

int StringGridAccessible::columnCount() const { return Grid()->ColCount(); }
int StringGridAccessible::rowCount() const { return Grid()->RowCount(); }

// A row or column counts as selected when the selection spans all of its scrolling cells.
bool StringGridAccessible::isRowSelected(int row) const {
  // With 4 columns, one of them fixed, a row counts only when the selection runs from column 1 to
  // column 3.
  const QRect selection = Grid()->Selection();
  return row >= selection.top() && row <= selection.bottom() && selection.left() == Grid()->FixedColumns() &&
         selection.right() == Grid()->ColCount() - 1;
}

bool StringGridAccessible::isColumnSelected(int column) const {
  const QRect selection = Grid()->Selection();
  return column >= selection.left() && column <= selection.right() && selection.top() == Grid()->FixedRows() &&
         selection.bottom() == Grid()->RowCount() - 1;
}

QList<int> StringGridAccessible::selectedRows() const {
  QList<int> rows;
  const QRect selection = Grid()->Selection();
  // The selection is one rectangle, so its rows share the same left and right edges and the answer
  // for the top row holds for the others.
  if (!isRowSelected(selection.top())) return rows;
  for (int row = selection.top(); row <= selection.bottom() && rows.size() < kMaxListed; ++row) rows.append(row);
  return rows;
}

QList<int> StringGridAccessible::selectedColumns() const {
  QList<int> columns;
  const QRect selection = Grid()->Selection();
  if (!isColumnSelected(selection.left())) return columns;
  for (int column = selection.left(); column <= selection.right(); ++column) columns.append(column);
  return columns;
}

int StringGridAccessible::selectedRowCount() const {
  const QRect selection = Grid()->Selection();
  // The count is not limited, so it can be larger than the list from selectedRows.
  return isRowSelected(selection.top()) ? selection.height() : 0;
}

int StringGridAccessible::selectedColumnCount() const {
  const QRect selection = Grid()->Selection();
  return isColumnSelected(selection.left()) ? selection.width() : 0;
}

bool StringGridAccessible::selectRow(int row) {
  if (row < Grid()->FixedRows() || row >= rowCount()) return false;
  // Replaces the earlier selection. The last column becomes the current cell, so the grid scrolls
  // towards the row's right end.
  Grid()->Select(QPoint(Grid()->FixedColumns(), row), QPoint(columnCount() - 1, row));
  return true;
}

bool StringGridAccessible::selectColumn(int column) {
  if (column < Grid()->FixedColumns() || column >= columnCount()) return false;
  // The last row becomes the current cell, so the view moves to the bottom of the table. Fixed
  // columns are refused above because the selection cannot hold them.
  Grid()->Select(QPoint(column, Grid()->FixedRows()), QPoint(column, rowCount() - 1));
  return true;
}

// The selection is one rectangle; it cannot lose a row or column from its middle.
bool StringGridAccessible::unselectRow(int) { return false; }
bool StringGridAccessible::unselectColumn(int) { return false; }

// When TableChanged has already emptied the list, this finds nothing left to delete.
void StringGridAccessible::modelChange(QAccessibleTableModelChangeEvent*) { ForgetCells(); }

}  // namespace mvsim::ui
