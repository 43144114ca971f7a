// SPDX-License-Identifier: GPL-3.0-or-later
// The series beside the theory, one row per (quantity, class) of the view.
#include "ui/speciation/SeriesTableModel.h"

#include <algorithm>
#include <optional>

#include "core/NumberText.h"
#include "core/sweep/Titration.h"
#include "ui/speciation/QuantityTitles.h"

namespace mvsim::ui::speciation {
namespace {

// Keeps a series in two lists that SetRows fills together: the rows of the chosen quantities,
// which the table shows, and the run table's rows, kept whatever the choice. Number cells are
// worked out on demand: data() asks for the column's number here and returns it as text or as a
// double, depending on the role. An empty optional means the cell has no number, such as the mean
// of a row without a measurement, and is displayed as a blank. The column titles depend on the
// shown rows as well.
std::optional<double> Value(const theory::ComparedQuantity& row, int column) {
  const std::optional<theory::MeasuredRow>& measured = row.measured;
  switch (column) {
    case SeriesTableModel::kMean:
      return measured ? std::optional(measured->mean) : std::nullopt;
    case SeriesTableModel::kSigma:
      return measured ? std::optional(measured->sigma) : std::nullopt;
    case SeriesTableModel::kSem:
      return measured ? std::optional(measured->sem) : std::nullopt;
    case SeriesTableModel::kExpected:
      return row.expected.expected;
    case SeriesTableModel::kExpectedSigma:
      return row.expected.expectedSigma;
    case SeriesTableModel::kZ:
      return row.z;
    default:
      return std::nullopt;
  }
}

bool IsRunTableRow(const theory::ComparedQuantity& row) { return sweep::IsRunTableQuantity(row.expected.quantity); }

}  // namespace

void SeriesTableModel::SetRows(std::vector<theory::ComparedQuantity> rows, const std::vector<theory::Quantity>& shown) {
  // Both lists change only between beginResetModel and endResetModel, so that attached views drop
  // their old indexes and read the row count afresh.
  beginResetModel();
  shown_.clear();
  runTableRows_.clear();
  for (theory::ComparedQuantity& row : rows) {
    if (IsRunTableRow(row)) {
      // A row without a measurement still gets its place here, with the values of a default
      // MeasuredRow, whereas the table leaves those cells blank.
      const theory::MeasuredRow measured = row.measured.value_or(theory::MeasuredRow{});
      runTableRows_.push_back({row.expected.label, measured.mean, measured.sigma, row.expected.expected,
                               row.expected.expectedSigma, row.z});
    }
    // Must come last in the loop: it moves the row away, and the run table's entry above still
    // reads its label and numbers.
    if (std::find(shown.begin(), shown.end(), row.expected.quantity) != shown.end()) shown_.push_back(std::move(row));
  }
  endResetModel();
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int SeriesTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int SeriesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant SeriesTableModel::data(const QModelIndex& index, int role) const {
  // Guards the subscript below, which checks no bounds itself.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const theory::ComparedQuantity& row = shown_[static_cast<std::size_t>(index.row())];
  // The label is the one column without a number, so it is answered before Value is asked;
  // kValueRole gets an invalid QVariant here.
  if (index.column() == kSpecies) {
    return role == Qt::DisplayRole ? QVariant(QString::fromStdString(row.expected.label)) : QVariant();
  }
  const std::optional<double> value = Value(row, index.column());
  switch (role) {
    case Qt::DisplayRole:
      return value ? QString::fromStdString(FormatReal(*value)) : QString();
    case kValueRole:
      return value ? QVariant(*value) : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section;
  // A title covers its whole column, so a single mean per molecule among the rows takes "(%)" off
  // all of them. With no rows none_of is true, and an empty table reads "Mean (%)".
  const bool shares = std::none_of(shown_.begin(), shown_.end(), [](const theory::ComparedQuantity& row) {
    return IsMeanPerMolecule(row.expected.quantity);
  });
  const QString unit = shares ? QStringLiteral(" (%)") : QString();
  switch (section) {
    case kSpecies: {
      // One row from outside the run table is enough for "Quantity"; an empty table reads
      // "Species".
      const bool species = std::all_of(shown_.begin(), shown_.end(), IsRunTableRow);
      return species ? QStringLiteral("Species") : QStringLiteral("Quantity");
    }
    case kMean:
      return QStringLiteral("Mean") + unit;
    case kSigma:
      return QStringLiteral("Sigma") + unit;
    case kSem:
      return QStringLiteral("SEM = sigma / sqrt(M)") + unit;
    case kExpected:
      return QStringLiteral("Expected") + unit;
    case kExpectedSigma:
      return QStringLiteral("Expected sigma") + unit;
    case kZ:
      return QStringLiteral("z");
    default:
      return {};
  }
}

}  // namespace mvsim::ui::speciation
