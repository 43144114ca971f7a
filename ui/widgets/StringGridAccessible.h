// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers see of a string grid: a table whose cells read as the grid's texts.
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QMetaObject>

namespace mvsim::ui {

class StringGrid;

// Makes Qt's accessibility use StringGridAccessible for every StringGrid; the application object
// calls it as the program starts. Safe to call repeatedly.
void InstallStringGridAccessibility();

// The grid as a table: one child per cell, row by row, the fixed rows and columns being the
// column and row headers. Cells are made when asked for and forgotten when the table changes.
class StringGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit StringGridAccessible(StringGrid* grid);
  ~StringGridAccessible() override;

  // The grid's table got a new extent or new texts.
  static void TableChanged(StringGrid* grid);
  // The current cell moved while the grid has the focus: a screen reader reads the new cell.
  static void CurrentCellChanged(StringGrid* grid);

  QAccessible::Role role() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int column) override;
  bool unselectRow(int row) override;
  bool unselectColumn(int column) override;
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  StringGrid* Grid() const;
  void ForgetCells();

  mutable QHash<qint64, QAccessible::Id> cells_;
  // What the interface hears of its grid, from the grid's signals.
  QMetaObject::Connection tableRefreshed_;
  QMetaObject::Connection currentCellMoved_;
};

}  // namespace mvsim::ui
