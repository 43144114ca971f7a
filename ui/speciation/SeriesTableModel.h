// SPDX-License-Identifier: GPL-3.0-or-later
// The table under the series chart: the rows of the view shown (the species, the branches, the spins
// or the pairs) with the series' mean, sigma and standard error of the mean, the theory's expected
// value and sigma of one run, and z. A model over the numbers themselves, from the exact counts of
// every run, never over the eight-character texts of the statistics table.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "core/theory/Quantities.h"
#include "core/theory/Theory.h"

namespace mvsim::ui::speciation {

class SeriesTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSpecies, kMean, kSigma, kSem, kExpected, kExpectedSigma, kZ, kColumnCount };
  // The role that gives a number cell's value as a double (absent z: an invalid QVariant).
  static constexpr int kValueRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // Every (quantity, class) of the series beside the theory, in the core's order; the table shows
  // the rows of `shown` among them, in that order.
  void SetRows(std::vector<theory::ComparedQuantity> rows, const std::vector<theory::Quantity>& shown);
  // The rows shown.
  const std::vector<theory::ComparedQuantity>& Shown() const { return shown_; }
  // The run table's rows (the species, then the branch species) as the series' CSV writes them,
  // whatever the view.
  const std::vector<theory::ComparedSpecies>& Rows() const { return runTableRows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // Display: the number as the program writes every real (15 significant digits, its decimal
  // separator); kValueRole: the double itself.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // "Mean (%)" while every row shown is a share; "Mean" when a row is a mean per molecule, whose
  // label says its unit.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<theory::ComparedQuantity> shown_;
  std::vector<theory::ComparedSpecies> runTableRows_;
};

}  // namespace mvsim::ui::speciation
