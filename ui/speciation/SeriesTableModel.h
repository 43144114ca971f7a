// SPDX-License-Identifier: GPL-3.0-or-later
// The table under the series chart: every species row of the last series with its mean and sigma,
// the theory's expected value and sigma of one run, and z. A model over the numbers themselves, never
// over the eight-character texts of the statistics table.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "core/theory/Theory.h"

namespace mvsim::ui::speciation {

class SeriesTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Species, Mean, Sigma, Expected, ExpectedSigma, Z, ColumnCount };
  // The role that gives a number cell's value as a double (absent z: an invalid QVariant).
  static constexpr int ValueRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  void SetRows(std::vector<theory::ComparedSpecies> rows);
  const std::vector<theory::ComparedSpecies>& Rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // Display: the number as the program writes every real (15 significant digits, its decimal
  // separator); ValueRole: the double itself.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<theory::ComparedSpecies> rows_;
};

}  // namespace mvsim::ui::speciation
