// SPDX-License-Identifier: GPL-3.0-or-later
// The string grid: the extent it shows, painting, selection by mouse and keys, copying to the
// clipboard, what screen readers see, and the cost of a site table of ten million molecules.
#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QScrollBar>

#include <memory>

#include "UiTestSupport.h"
#include "core/CellTable.h"
#include "ui/widgets/GridCopy.h"
#include "ui/widgets/StringGrid.h"

using mvsim::CellTable;
using mvsim::ui::StringGrid;

namespace {

// A grid like the main window's site grid: one fixed row and column, 40-pixel columns.
StringGrid::Shape SiteShape() {
  // With no widths listed, every column takes the default of 40.
  return {.fixedRows = 1, .fixedColumns = 1, .defaultColumnWidth = 40, .rowHeight = 14, .columnWidths = {}};
}

// Column c of row r reads "r:c"; the heading row reads "#c".
void Fill(CellTable& table) {
  // SetCell takes the column first, while the texts put the row first: cell (5, 10) holds "10:5".
  // Row 0 is filled separately, so the loop below starts at 1.
  for (int col = 0; col < table.ColCount(); ++col) table.SetCell(col, 0, "#" + std::to_string(col));
  for (int row = 1; row < table.RowCount(); ++row)
    for (int col = 0; col < table.ColCount(); ++col)
      table.SetCell(col, row, std::to_string(row) + ":" + std::to_string(col));
}

// Gives null when the grid has no accessible interface or that interface is no table.
QAccessibleTableInterface* TableOf(StringGrid& grid) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&grid);
  return accessible != nullptr ? accessible->tableInterface() : nullptr;
}

// Takes the row first, like Qt's cellAt, unlike the grid's own column-first calls. The marker text
// keeps a missing cell apart from a cell that is merely empty.
QString AccessibleText(StringGrid& grid, int row, int col) {
  QAccessibleInterface* cell = TableOf(grid)->cellAt(row, col);
  return cell != nullptr ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}

// The point is in viewport coordinates, so mouse events using it go to grid.viewport(). The cell
// must be in sight, since a cell scrolled away or past the extent has an empty rectangle.
QPoint CentreOf(StringGrid& grid, int col, int row) { return grid.VisualCellRect(col, row).center(); }

}  // namespace

// Two coordinate orders meet in these tests: CellTable is constructed with rows first and Qt's
// accessible table is asked by row and column, but cells of the table and the grid are addressed
// as (column, row). A QRect of cells likewise has columns as x and rows as y, and one built from
// two points includes both corners.
class StringGridTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheTablesExtentAsOfTheLastRefresh() {
    CellTable table(20, 6);
    Fill(table);
    // The grid keeps reading this table object after later edits. The table is declared first so
    // that it is destroyed last.
    StringGrid grid(table, SiteShape());
    grid.resize(300, 200);
    QCOMPARE(grid.RowCount(), 20);
    QCOMPARE(grid.ColCount(), 6);

    table.SetRowCount(8);
    table.SetColCount(3);
    QCOMPARE(grid.RowCount(), 20);  // nothing is watched; an action ends with a refresh
    grid.Refresh();
    QCOMPARE(grid.RowCount(), 8);
    QCOMPARE(grid.ColCount(), 3);
    // The cells past the extent still hold their texts, but the grid no longer shows them.
    QCOMPARE(table.Cell(5, 10), std::string("10:5"));
    QVERIFY(TableOf(grid)->cellAt(10, 5) == nullptr);
    QVERIFY(grid.VisualCellRect(5, 10).isEmpty());

    // Growing the extent back brings the old texts into view again without filling anything, so
    // shrinking only hides cells.
    table.SetRowCount(20);
    table.SetColCount(6);
    grid.Refresh();
    QCOMPARE(AccessibleText(grid, 10, 5), QStringLiteral("10:5"));
  }

  void shrinkingTheTableKeepsScrollAndSelectionInside() {
    CellTable table(1000, 6);
    Fill(table);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 200);
    grid.show();
    // The first point is the anchor and the second the current cell, which is scrolled into sight.
    // A height of 200 shows little more than a dozen rows, so the top row has to end up well past
    // 900.
    grid.Select({2, 900}, {4, 990});
    QVERIFY(grid.TopRow() > 900);
    table.SetRowCount(50);
    table.SetColCount(3);
    grid.Refresh();
    QVERIFY(grid.TopRow() < 50);
    // The last cell is now (2, 49). Anchor (2, 900) and current cell (4, 990) are both pulled in
    // to it, which leaves one selected cell.
    QCOMPARE(grid.Selection(), QRect(QPoint(2, 49), QPoint(2, 49)));
    // The scroll bar counts from the first scrolling row: value 0 stands for row 1, below the
    // fixed row.
    QCOMPARE(grid.verticalScrollBar()->value(), grid.TopRow() - 1);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // contains asks for the whole rectangle, so a last row cut off at the lower edge would fail.
    QVERIFY(grid.viewport()->rect().contains(grid.VisualCellRect(2, 49)));
  }

  void paintsFixedCellsInButtonFaceWithOnePixelLines() {
    CellTable table(10, 5);  // empty cells: nothing but backgrounds and lines
    StringGrid grid(table, SiteShape());
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.viewport()->grab().toImage();
    const QPalette colours = grid.palette();
    const QRect fixedCell = grid.VisualCellRect(0, 0);
    const QRect headingCell = grid.VisualCellRect(2, 0);
    const QRect labelCell = grid.VisualCellRect(0, 3);
    // Chosen away from (1, 1), which is selected from the start, so that selection cannot colour
    // the sample.
    const QRect plainCell = grid.VisualCellRect(3, 4);
    for (const QRect& fixed : {fixedCell, headingCell, labelCell})
      QCOMPARE(image.pixelColor(fixed.center()), colours.color(QPalette::Button));
    QCOMPARE(image.pixelColor(plainCell.center()), colours.color(QPalette::Base));
    // Exactly one line pixel between two cells, across and down.
    const int y = plainCell.center().y();
    // QRect::right() is the last pixel inside the cell. Hence right + 1 is the line and right + 2
    // the first pixel of the next cell; bottom works the same way below.
    QCOMPARE(image.pixelColor(plainCell.right(), y), colours.color(QPalette::Base));
    QVERIFY(image.pixelColor(plainCell.right() + 1, y) != colours.color(QPalette::Base));
    QCOMPARE(image.pixelColor(plainCell.right() + 2, y), colours.color(QPalette::Base));
    // The same spacing stated by the geometry, so that painting and hit rectangles cannot drift
    // apart.
    QCOMPARE(grid.VisualCellRect(4, 4).left(), plainCell.right() + 2);
    const int x = plainCell.center().x();
    QVERIFY(image.pixelColor(x, plainCell.bottom() + 1) != colours.color(QPalette::Base));
    QCOMPARE(image.pixelColor(x, plainCell.bottom() + 2), colours.color(QPalette::Base));
    // Both scroll bars, even for a table that fits.
    QVERIFY(grid.verticalScrollBar()->isVisible());
    QVERIFY(grid.horizontalScrollBar()->isVisible());
  }

  void columnWidthsAndRowHeightFollowTheShape() {
    CellTable table(6, 3);
    StringGrid grid(
        table,
        {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64, .rowHeight = 16, .columnWidths = {227, 89, 98}});
    grid.resize(500, 200);
    const int scale = grid.ColumnWidth(0) / 227;  // 1 at 96 dpi
    QCOMPARE(grid.ColumnWidth(0), 227 * scale);
    QCOMPARE(grid.ColumnWidth(1), 89 * scale);
    QCOMPARE(grid.ColumnWidth(2), 98 * scale);
    // Column 7 lies beyond the three listed widths, and even beyond the table, and falls back to
    // the default width.
    QCOMPARE(grid.ColumnWidth(7), 64 * scale);
    QCOMPARE(grid.RowHeight(), 16 * scale);
    // At scale 1 the left edge is 227 plus a line pixel, 228, and the top is two rows of 16 + 1,
    // 34. The cell itself is 89 x 16: lines are not part of it.
    QCOMPARE(grid.VisualCellRect(1, 2), QRect(228 * scale, 2 * (16 * scale + 1), 89 * scale, 16 * scale));
  }

  void mouseSelectsARectangleOfCells() {
    CellTable table(100, 8);
    Fill(table);
    StringGrid grid(table, SiteShape());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.Selection(), QRect(1, 1, 1, 1));  // the first cell outside the headings

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CentreOf(grid, 2, 3));
    QCOMPARE(grid.Selection(), QRect(2, 3, 1, 1));
    // Shift keeps the anchor (2, 3) from the click before and moves only the current cell: 3
    // columns by 4 rows, the 12 cells counted below.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, CentreOf(grid, 4, 6));
    QCOMPARE(grid.Selection(), QRect(QPoint(2, 3), QPoint(4, 6)));
    QCOMPARE(TableOf(grid)->selectedCellCount(), 12);

    // The drag runs up and to the left, from (5, 8) to (3, 5), to show that the selection is
    // normalised whichever way the mouse goes.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, CentreOf(grid, 5, 8));
    QTest::mouseMove(grid.viewport(), CentreOf(grid, 3, 5));
    // A drag is recognised by the buttons held during a move. This event is built by hand so that
    // it surely names the left button as down.
    QMouseEvent drag(QEvent::MouseMove, CentreOf(grid, 3, 5), grid.viewport()->mapToGlobal(CentreOf(grid, 3, 5)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &drag);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, CentreOf(grid, 3, 5));
    QCOMPARE(grid.Selection(), QRect(QPoint(3, 5), QPoint(5, 8)));
    // The current cell is the end that moved; the anchor stays at the opposite corner.
    QCOMPARE(grid.CurrentCell(), QPoint(3, 5));

    // The headings cannot be selected.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CentreOf(grid, 0, 4));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CentreOf(grid, 3, 0));
    QCOMPARE(grid.Selection(), QRect(QPoint(3, 5), QPoint(5, 8)));
  }

  void keysMoveAndExtendTheSelection_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("selection");
    // From cell (3, 50) of a 1000 x 10 table whose first scrolling cell is (1, 1).
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPoint(3, 51) << QRect(3, 51, 1, 1);
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << QPoint(3, 49) << QRect(3, 49, 1, 1);
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPoint(2, 50) << QRect(2, 50, 1, 1);
    // The anchor stays at (3, 50), so the selection becomes two columns wide.
    QTest::newRow("shift right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QPoint(4, 50) << QRect(3, 50, 2, 1);
    // Extending upward puts the current cell at the top: the rectangle starts at row 49 and is two
    // rows high.
    QTest::newRow("shift up") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QPoint(3, 49) << QRect(3, 49, 1, 2);
    QTest::newRow("home") << int(Qt::Key_Home) << 0 << QPoint(1, 50) << QRect(1, 50, 1, 1);
    QTest::newRow("end") << int(Qt::Key_End) << 0 << QPoint(9, 50) << QRect(9, 50, 1, 1);
    // Home keys stop at the first scrolling cell, (1, 1), and do not enter the headings at column
    // or row 0.
    QTest::newRow("ctrl home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << QPoint(1, 1) << QRect(1, 1, 1, 1);
    QTest::newRow("ctrl end") << int(Qt::Key_End) << int(Qt::ControlModifier) << QPoint(9, 999) << QRect(9, 999, 1, 1);
    QTest::newRow("shift ctrl end") << int(Qt::Key_End) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                    << QPoint(9, 999) << QRect(QPoint(3, 50), QPoint(9, 999));
  }
  void keysMoveAndExtendTheSelection() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, current);
    QFETCH(QRect, selection);
    CellTable table(1000, 10);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 300);
    grid.show();
    // Anchor and current cell are the same here, so the Shift rows extend from exactly this cell.
    grid.Select({3, 50}, {3, 50});
    QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(grid.CurrentCell(), current);
    QCOMPARE(grid.Selection(), selection);
    // Ctrl+End jumps from row 50 to 999, far outside the view, so the move has to scroll as well.
    QVERIFY2(!grid.VisualCellRect(current.x(), current.y()).isEmpty(), "the current cell is scrolled into sight");
  }

  void pageKeysMoveByAScreenful() {
    CellTable table(1000, 5);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 300);
    grid.show();
    const int page = grid.verticalScrollBar()->pageStep();
    // Guards the test itself: with a tiny page, a page step could hardly be told from an arrow
    // key.
    QVERIFY(page > 5);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    QCOMPARE(grid.CurrentCell(), QPoint(1, 1 + page));
    // The view moves by the same page as the current cell, so the cell keeps its place at the top.
    // Page Up then undoes both.
    QCOMPARE(grid.TopRow(), 1 + page);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    QCOMPARE(grid.CurrentCell(), QPoint(1, 1));
    QCOMPARE(grid.TopRow(), 1);
  }

  void scrollBarsScrollByWholeRowsAndColumnsUnderFixedHeadings() {
    CellTable table(500, 30);
    Fill(table);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 300);
    grid.show();
    grid.verticalScrollBar()->setValue(100);
    grid.horizontalScrollBar()->setValue(5);
    // Scroll values leave out the fixed cells: 100 + 1 fixed row gives row 101, and 5 + 1 fixed
    // column gives column 6.
    QCOMPARE(grid.TopRow(), 101);
    QCOMPARE(grid.LeftCol(), 6);
    // The heading row and the label column stay; the first scrolling cell in sight is (6, 101).
    QCOMPARE(grid.CellAt(CentreOf(grid, 0, 101)), QPoint(0, 101));
    QCOMPARE(grid.CellAt(CentreOf(grid, 6, 0)), QPoint(6, 0));
    // The first scrolling cell begins right after the label column and the heading row, each
    // followed by one line pixel.
    QCOMPARE(grid.VisualCellRect(6, 101).topLeft(), QPoint(grid.ColumnWidth(0) + 1, grid.RowHeight() + 1));
    QVERIFY(grid.VisualCellRect(5, 100).isEmpty());
    // At the end of both scroll bars the last row and column are in sight, whole.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    const QRect last = grid.VisualCellRect(29, 499);
    QVERIFY(!last.isEmpty());
    QVERIFY(grid.viewport()->rect().contains(last));
  }

  void screenReadersSeeATableOfTheCells() {
    CellTable table(4, 3);
    Fill(table);
    StringGrid grid(table, SiteShape());
    grid.setAccessibleName(QStringLiteral("Site table"));
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&grid);
    QCOMPARE(accessible->role(), QAccessible::Table);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Site table"));
    QAccessibleTableInterface* tableInterface = accessible->tableInterface();
    QVERIFY(tableInterface != nullptr);
    QCOMPARE(tableInterface->rowCount(), 4);
    QCOMPARE(tableInterface->columnCount(), 3);
    // Headings count as children too: 4 rows x 3 columns = 12.
    QCOMPARE(accessible->childCount(), 12);
    QCOMPARE(tableInterface->columnDescription(2), QStringLiteral("#2"));
    // A row is described by its text in the fixed column, as a column is by its text in the
    // heading row.
    QCOMPARE(tableInterface->rowDescription(3), QStringLiteral("3:0"));

    QAccessibleInterface* cell = tableInterface->cellAt(2, 1);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("2:1"));
    QCOMPARE(cell->role(), QAccessible::Cell);
    // Children are numbered row by row, so cell (row 2, column 1) has index 7, which the next
    // check asks for.
    QCOMPARE(accessible->indexOfChild(cell), 2 * 3 + 1);
    // Pointers are compared, so asking by index and asking by row and column must give the same
    // interface object, not two equal ones.
    QCOMPARE(accessible->child(7), cell);
    QCOMPARE(tableInterface->cellAt(0, 1)->role(), QAccessible::ColumnHeader);
    QCOMPARE(tableInterface->cellAt(2, 0)->role(), QAccessible::RowHeader);
    QCOMPARE(cell->tableCellInterface()->columnHeaderCells().constFirst()->text(QAccessible::Name),
             QStringLiteral("#1"));
    QCOMPARE(cell->tableCellInterface()->rowHeaderCells().constFirst()->text(QAccessible::Name), QStringLiteral("2:0"));
    QVERIFY(cell->state().readOnly);
    // Accessible rectangles and childAt both use screen coordinates, which is why the window is on
    // screen first.
    QCOMPARE(accessible->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    QVERIFY(tableInterface->cellAt(4, 0) == nullptr);

    QVERIFY(tableInterface->selectRow(2));
    // Selecting a row takes the scrolling columns 1 .. 2 only. The row still counts as selected
    // although its fixed cell is not in the selection.
    QCOMPARE(grid.Selection(), QRect(QPoint(1, 2), QPoint(2, 2)));
    QVERIFY(tableInterface->isRowSelected(2));
    QCOMPARE(tableInterface->selectedRows(), QList<int>{2});
    QVERIFY(cell->tableCellInterface()->isSelected());
  }

  // The largest site table: 10,000,001 rows and 121 columns. Refreshing the grid is what an action
  // adds to its own time, and must stay far below a tenth of a second.
  void ctrlCCopiesTheSelectionAsTabSeparatedText_data() {
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QString>("text");
    // A 6 x 20 table with one fixed row and column; the first scrolling cell is (1, 1).
    QTest::newRow("one cell") << QPoint(3, 5) << QPoint(3, 5) << "5:3\n";
    // The anchor is the lower right corner here, yet the text comes out from top to bottom and
    // left to right. The last line also ends with a newline.
    QTest::newRow("inside rectangle") << QPoint(3, 5) << QPoint(2, 4) << "4:2\t4:3\n5:2\t5:3\n";
    // A selection touching the first scrolling row brings its headings along, but only those of
    // the selected columns.
    QTest::newRow("from the first row: with the heading row")
        << QPoint(2, 1) << QPoint(3, 2) << "#2\t#3\n1:2\t1:3\n2:2\t2:3\n";
    QTest::newRow("from the first column: with the fixed column") << QPoint(1, 4) << QPoint(2, 4) << "4:0\t4:1\t4:2\n";
    // Touching both edges adds both headings, so the corner cell "#0" leads the text.
    QTest::newRow("from the first cell: with both headings")
        << QPoint(1, 1) << QPoint(1, 2) << "#0\t#1\n1:0\t1:1\n2:0\t2:1\n";
  }
  void ctrlCCopiesTheSelectionAsTabSeparatedText() {
    QFETCH(QPoint, anchor);
    QFETCH(QPoint, current);
    QFETCH(QString, text);
    CellTable table(20, 6);
    Fill(table);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 200);
    grid.show();
    // A known text beforehand, so that a key press that copies nothing cannot pass on what an
    // earlier row left behind.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    grid.Select(anchor, current);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text);
  }

  void theContextMenuCopiesAndSelectsAllWithTheHeadings() {
    CellTable table(3, 3);
    Fill(table);
    table.SetCell(1, 2, "");  // an empty cell keeps its place between two tabs
    // Without fixed columns, column 0 can be selected, so selecting all starts at (0, 1).
    StringGrid grid(table,
                    {.fixedRows = 1, .fixedColumns = 0, .defaultColumnWidth = 64, .rowHeight = 14, .columnWidths = {}});
    grid.resize(300, 200);
    grid.show();
    // The caller owns the menu. Being declared after the grid, it is deleted before the grid. Its
    // actions are triggered directly, so no popup has to be opened and closed.
    std::unique_ptr<QMenu> menu{grid.CreateContextMenu()};
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Copy"));
    QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(actions[1]->text(), QStringLiteral("Select All"));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(QKeySequence::SelectAll));

    actions[1]->trigger();
    QCOMPARE(grid.Selection(), QRect(QPoint(0, 1), QPoint(2, 2)));
    // All rows include the first scrolling one, so the heading row is copied too, although it is
    // not part of the selection.
    actions[0]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("#0\t#1\t#2\n1:0\t1:1\t1:2\n2:0\t\t2:2\n"));

    // Ctrl+A does the same from the keyboard.
    grid.Select({2, 2}, {2, 2});
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(grid.Selection(), QRect(QPoint(0, 1), QPoint(2, 2)));
  }

  void aCopyOfMoreThanAMillionCellsIsRefusedWithAMessage() {
    // The limit itself is a copy; one cell more is not.
    QVERIFY(mvsim::ui::CopyRefusal(QRect(0, 0, 1000, 1000)).isEmpty());
    QVERIFY(!mvsim::ui::CopyRefusal(QRect(0, 0, 1, 1000001)).isEmpty());

    // All of a site table of 1,000,000 molecules with 4 sites each: 5,000,005 cells.
    CellTable table(1000001, 5);
    table.ReservePackedRows(1000000);
    StringGrid grid(table, SiteShape());
    grid.resize(300, 200);
    grid.show();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Set up before the keys are pressed, so that it is in place when the refusal comes up. It
    // records each box in seen.
    mvsim::ui::testing::BoxAnswerer user;
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(user.seen.size(), 1);
    // The number is that of the cells copied, not of those selected: Ctrl+A selects 4 x 1,000,000,
    // and the fixed row and column make it 5 x 1,000,001 = 5,000,005.
    QVERIFY2(user.seen[0].text.startsWith(QStringLiteral("The selection holds 5,000,005 cells, more than the "
                                                         "1,000,000 a copy takes.")),
             qPrintable(user.seen[0].text));
    QVERIFY(user.seen[0].text.contains(QStringLiteral("\"Save\"")));
    QVERIFY(user.seen[0].text.contains(QStringLiteral("mvsim-batch")));
    // A refused copy leaves the earlier clipboard content alone instead of emptying or partly
    // filling it.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
  }

  void tenMillionMoleculesCostNoMoreThanTen() {
    CellTable table(10000001, 121);
    table.ReservePackedRows(10000000);
    // Row 0 is the heading, so the molecule numbered 10,000,000 sits in row 10,000,000, the last
    // one. Few cells are filled; the size of the extent is what counts here.
    table.SetCell(0, 10000000, "10000000");
    table.SetCell(120, 10000000, "1");
    table.SetCell(1, 1, "0");
    StringGrid grid(table, SiteShape());
    grid.resize(591, 841);
    grid.show();
    // The first showing is over before the clock starts, so its cost is not measured.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QElapsedTimer clock;
    clock.start();
    grid.Refresh();
    // grab paints at once, so the time covers real painting and not just a repaint put off until
    // later.
    const QImage painted = grid.viewport()->grab().toImage();
    const qint64 refreshAndPaintMs = clock.elapsed();
    qInfo("refresh and repaint of a grid over 10,000,001 x 121 cells: %lld ms", refreshAndPaintMs);
    // Visiting every one of the 1.2 billion cells could not keep to this limit, so the work has to
    // depend on the cells in sight.
    QVERIFY2(refreshAndPaintMs < 100, qPrintable(QString::number(refreshAndPaintMs)));
    QCOMPARE(grid.RowCount(), 10000001);

    // Jumps across the whole table to check that positions and accessible texts still hold at the
    // far corner, including the label in column 0.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.CurrentCell(), QPoint(120, 10000000));
    QVERIFY(!grid.VisualCellRect(120, 10000000).isEmpty());
    QCOMPARE(AccessibleText(grid, 10000000, 120), QStringLiteral("1"));
    QCOMPARE(AccessibleText(grid, 10000000, 0), QStringLiteral("10000000"));
  }
};

MVSIM_UI_TEST_MAIN(StringGridTest)
#include "StringGridTest.moc"
