// SPDX-License-Identifier: GPL-3.0-or-later
// The series beside the theory, one row per species.
#include "ui/speciation/SeriesTableModel.h"

#include <optional>

#include "core/NumberText.h"

namespace mvsim::ui::speciation {
namespace {

std::optional<double> Value(const theory::ComparedSpecies& row, int column) {
  switch (column) {
    case SeriesTableModel::Mean: return row.MeanPercent;
    case SeriesTableModel::Sigma: return row.SigmaPercent;
    case SeriesTableModel::Expected: return row.ExpectedPercent;
    case SeriesTableModel::ExpectedSigma: return row.ExpectedSigmaPercent;
    case SeriesTableModel::Z: return row.Z;
    default: return std::nullopt;
  }
}

}  // namespace

void SeriesTableModel::SetRows(std::vector<theory::ComparedSpecies> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int SeriesTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SeriesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SeriesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const theory::ComparedSpecies& row = rows_[static_cast<std::size_t>(index.row())];
  if (index.column() == Species) {
    return role == Qt::DisplayRole ? QVariant(QString::fromStdString(row.Label)) : QVariant();
  }
  const std::optional<double> value = Value(row, index.column());
  switch (role) {
    case Qt::DisplayRole: return value ? QString::fromStdString(FormatReal(*value)) : QString();
    case ValueRole: return value ? QVariant(*value) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section;
  switch (section) {
    case Species: return QStringLiteral("Species");
    case Mean: return QStringLiteral("Mean (%)");
    case Sigma: return QStringLiteral("Sigma (%)");
    case Expected: return QStringLiteral("Expected (%)");
    case ExpectedSigma: return QStringLiteral("Expected sigma (%)");
    case Z: return QStringLiteral("z");
    default: return {};
  }
}

}  // namespace mvsim::ui::speciation
