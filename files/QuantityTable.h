// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of `mvsim-batch theory` and `compare`: one line per (quantity, class), the columns of
// the run table's rows first (species, the percentages, z), then the columns that say what each row
// counts and over what (quantity, denominator, class, unit) and, for a series, the standard error
// of the mean and where its random numbers came from. Tab-separated by default, or CSV (RFC 4180);
// numbers are the shortest texts that read back to the same double, LF line ends.
//
// For the two per-molecule means (unpaired spins and radical pairs per molecule) the number columns
// hold values per molecule, as their unit column says, and the class is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/random/RandomSources.h"
#include "core/theory/Quantities.h"

namespace mvsim::files {

enum class TableFormat { kTsv, kCsv };

// The series a comparison measured.
struct SeriesOrigin {
  std::uint32_t seed{0};
  random::RandomSourceKind source{random::RandomSourceKind::kClassic};
};

// Further columns every row of a table carries with the same value: the energy model and its
// parameters, in the order given.
struct ConstantColumn {
  std::string name;
  std::string value;
};

//   species  expected_percent  sigma_percent  quantity  denominator  class  unit  [constant columns]
std::string TheoryTable(const std::vector<theory::QuantityRow>& rows, TableFormat format,
                        const std::vector<ConstantColumn>& constants = {});

//   species  mean_percent  sigma_percent  expected_percent  expected_sigma_percent  z
//   quantity  denominator  class  sem  seed  random_source  unit  [constant columns]
std::string CompareTable(const std::vector<theory::ComparedQuantity>& rows, const SeriesOrigin& origin,
                         TableFormat format, const std::vector<ConstantColumn>& constants = {});

// The class of a row as a number text, empty for the means.
std::string ClassText(const theory::QuantityRow& row);

// The columns `compare` prints after z; the sweep's CSV ends with the same columns.
inline constexpr std::string_view kQuantityColumns[] = {"quantity", "denominator",   "class", "sem",
                                                        "seed",     "random_source", "unit"};

// One row's fields under compare's first columns (species, mean_percent, sigma_percent,
// expected_percent, expected_sigma_percent, z) and under kQuantityColumns, as texts before any
// quoting. A row without a measurement (the theory alone) leaves mean, sigma, z, sem, seed and
// random_source empty.
std::vector<std::string> ComparedFields(const theory::ComparedQuantity& row);
std::vector<std::string> QuantityFields(const theory::ComparedQuantity& row, const SeriesOrigin& origin);

}  // namespace mvsim::files
