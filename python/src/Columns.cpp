// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/src/Columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace py = pybind11;

namespace mvsim::python {

// Turns rows of results into named Python lists, and the counts of runs into integer arrays. A
// column comes into being when it is first named, so the order of naming, here or in the row
// functions, is the order of the finished table. Each row function appends one value to every
// column it names, which keeps the lists equally long as long as one table takes rows of one kind.
// Constant columns are filled for a given number of rows, and Take then hands everything over.
Columns::Columns(std::initializer_list<std::string_view> order) {
  // Naming a column is enough to add it with an empty list, so a table without rows still has
  // these columns.
  for (const std::string_view name : order) (*this)[name];
}

// The reference points into the vector, so adding another column may invalidate it; use it before
// naming a new one.
py::list& Columns::operator[](std::string_view name) {
  const auto found = std::find_if(columns_.begin(), columns_.end(), [name](const auto& c) { return c.first == name; });
  if (found != columns_.end()) return found->second;
  return columns_.emplace_back(std::string{name}, py::list{}).second;
}

// The pairs hold the same list objects, not copies. Afterwards no columns are left, not even those
// the constructor laid down.
py::list Columns::Take() {
  py::list pairs;
  for (auto& [name, values] : columns_) pairs.append(py::make_tuple(name, values));
  columns_.clear();
  return pairs;
}

py::object Number(std::optional<double> value) {
  return py::float_(value.value_or(std::numeric_limits<double>::quiet_NaN()));
}

py::object Text(const std::optional<std::string>& text) { return text ? py::object{py::str(*text)} : py::none(); }

namespace {

py::object ClassOf(const theory::QuantityRow& row) {
  return row.classNumber ? py::object{py::int_(*row.classNumber)} : py::none();
}

void AddWhatRowCounts(Columns& columns, const theory::QuantityRow& row) {
  columns["quantity"].append(std::string{theory::QuantityName(row.quantity)});
  columns["denominator"].append(std::string{theory::DenominatorName(row.quantity)});
  columns["class"].append(ClassOf(row));
}

}  // namespace

void AddTheoryRow(Columns& columns, const theory::QuantityRow& row) {
  columns["species"].append(row.label);
  columns["expected_percent"].append(row.expected);
  columns["sigma_percent"].append(row.expectedSigma);
  AddWhatRowCounts(columns, row);
  columns["unit"].append(std::string{theory::UnitName(row.quantity)});
}

// Without a measurement the row is still added, so the columns stay aligned: mean, sigma and sem
// become NaN, seed and random source None.
void AddComparedRow(Columns& columns, const theory::ComparedQuantity& row, const files::SeriesOrigin& origin) {
  const theory::QuantityRow& expected = row.expected;
  const bool measured = row.measured.has_value();
  columns["species"].append(expected.label);
  columns["mean_percent"].append(Number(measured ? std::optional{row.measured->mean} : std::nullopt));
  columns["sigma_percent"].append(Number(measured ? std::optional{row.measured->sigma} : std::nullopt));
  columns["expected_percent"].append(expected.expected);
  columns["expected_sigma_percent"].append(expected.expectedSigma);
  columns["z"].append(Number(row.z));
  AddWhatRowCounts(columns, expected);
  columns["sem"].append(Number(measured ? std::optional{row.measured->sem} : std::nullopt));
  columns["seed"].append(measured ? py::object{py::int_(origin.seed)} : py::none());
  columns["random_source"].append(
      measured ? py::object{py::str(std::string{random::RandomSourceKeyword(origin.source)})} : py::none());
  columns["unit"].append(std::string{theory::UnitName(expected.quantity)});
}

// The count must equal the rows already appended, or these columns differ in length from the
// others.
void AddConstantColumns(Columns& columns, const std::vector<files::ConstantColumn>& constants, std::size_t rows) {
  // Python's own float reads the text, and raises ValueError for text that is not a number.
  const py::object toFloat = py::module_::import("builtins").attr("float");
  for (const files::ConstantColumn& column : constants) {
    // The regime is a word; every other model column a number, empty where it was not given.
    const py::object value = column.name == "equilibrium" ? py::object{py::str(column.value)}
                             : column.value.empty()       ? Number(std::nullopt)
                                                          : toFloat(column.value);
    py::list& values = columns[column.name];
    for (std::size_t i = 0; i < rows; ++i) values.append(value);
  }
}

namespace {

template <typename Of>
py::array_t<std::int64_t> RunsBy(const std::vector<placement::SiteCounts>& runs, std::size_t width, Of of) {
  // The array starts uninitialised, so the loops below must write every cell.
  py::array_t<std::int64_t> array({runs.size(), width});
  auto cells = array.mutable_unchecked<2>();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::vector<std::int64_t> counts = of(runs[i]);
    // A run with fewer counts than the width is padded with zeros: width 3 and counts 5, 2 give 5,
    // 2, 0. Counts beyond the width are dropped.
    for (std::size_t j = 0; j < width; ++j) cells(i, j) = j < counts.size() ? counts[j] : 0;
  }
  return array;
}

}  // namespace

// Needs at least one run, because the first one sets the widths for all.
py::dict CountArrays(const std::vector<placement::SiteCounts>& runs) {
  const placement::SiteCounts& first = runs.front();
  py::dict arrays;
  arrays["molecules_by_radicals"] =
      RunsBy(runs, first.moleculesBySites.size(), [](const placement::SiteCounts& c) { return c.moleculesBySites; });
  // The width 3 must match the number of values the lambda lists, whose order is the order of the
  // array's columns.
  arrays["sites_by_kind"] = RunsBy(runs, 3, [](const placement::SiteCounts& c) {
    return std::vector<std::int64_t>{c.nonReduced, c.monoradical, c.diradical};
  });
  arrays["branches_by_radicals"] = RunsBy(runs, first.branchesByRadicals.size(),
                                          [](const placement::SiteCounts& c) { return c.branchesByRadicals; });
  arrays["molecules_by_unpaired"] = RunsBy(runs, first.moleculesByUnpaired.size(),
                                           [](const placement::SiteCounts& c) { return c.moleculesByUnpaired; });
  arrays["molecules_by_pairs"] =
      RunsBy(runs, first.moleculesByPairs.size(), [](const placement::SiteCounts& c) { return c.moleculesByPairs; });
  return arrays;
}

}  // namespace mvsim::python
