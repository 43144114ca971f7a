// SPDX-License-Identifier: GPL-3.0-or-later
// The results of the module's calls as Python builds its tables from them: named columns of Python
// values in a fixed order (a list of (name, list) pairs), and the counts of every run as NumPy arrays.
// Numbers stay the doubles the command line prints in their shortest form; an empty field of its
// tables is NaN in a number column and None elsewhere.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/placement/SiteCounts.h"
#include "core/random/RandomSources.h"
#include "core/theory/Quantities.h"
#include "files/QuantityTable.h"

namespace mvsim::python {

class Columns {
 public:
  Columns() = default;
  // Columns in this order ahead of any named later.
  Columns(std::initializer_list<std::string_view> order);
  // The column `name`, added at the end the first time it is named.
  pybind11::list& operator[](std::string_view name);
  // A list of (name, values) pairs in the order the columns were added.
  pybind11::list Take();

 private:
  std::vector<std::pair<std::string, pybind11::list>> columns_;
};

pybind11::object Number(std::optional<double> value);
pybind11::object Text(const std::optional<std::string>& text);

// The columns of `mvsim-batch theory`, and after them the constant ones.
void AddTheoryRow(Columns& columns, const theory::QuantityRow& row);
// The columns of `mvsim-batch compare`: species to z, then quantity .. unit.
void AddComparedRow(Columns& columns, const theory::ComparedQuantity& row, const files::SeriesOrigin& origin);
// The model's parameters, one column each, the same value on every row.
void AddConstantColumns(Columns& columns, const std::vector<files::ConstantColumn>& constants, std::size_t rows);

// One array per count of a run, named after its quantity; row i is run i:
//   molecules_by_radicals (M, S + 1), sites_by_kind (M, 3: non-reduced, monoradical, diradical),
//   branches_by_radicals (M, V + 1), molecules_by_unpaired (M, B + 1), molecules_by_pairs (M, ...).
pybind11::dict CountArrays(const std::vector<placement::SiteCounts>& runs);

}  // namespace mvsim::python
