// SPDX-License-Identifier: GPL-3.0-or-later
// Every quantity the program states, each with its denominator: the run table's rows (molecules by
// their reduced sites, sites by kind) and the counts of branches and of the pairing of radicals
// (branches by radicals, molecules by unpaired spins and by radical pairs, spins and pairs per
// molecule). For each (quantity, class): the exact expected value and sigma of one run, and a
// series' mean, sigma and standard error of the mean from the exact counts of its runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Charge.h"
#include "core/Shape.h"
#include "core/placement/SiteCounts.h"
#include "core/theory/CountLaws.h"
#include "core/theory/ObservableLaws.h"

namespace mvsim::theory {

enum class Quantity {
  kMoleculesByRadicals,  // class k: molecules with k reduced sites, % of molecules (the species table)
  kSitesByKind,          // class 0, 1, 2: non-reduced, monoradical, diradical sites, % of sites
  kBranchesByRadicals,   // class j: branches with j reduced sites, % of branches
  kMoleculesByUnpaired,  // class s: molecules with s unpaired spins, % of molecules
  kUnpairedPerMolecule,  // unpaired spins per molecule, the mean over the molecules of a run
  kMoleculesByPairs,     // class r: molecules with r radical pairs, % of molecules
  kPairsPerMolecule,     // radical pairs per molecule, the mean over the molecules of a run
};

// The names the files use: "molecules_by_radicals", ...; "molecules", "branches" or "sites"; and
// the unit of the values, "percent" or "per_molecule".
std::string_view QuantityName(Quantity quantity);
std::string_view DenominatorName(Quantity quantity);
std::string_view UnitName(Quantity quantity);

// One (quantity, class) row with its exact expectation: values in percent of the denominator, or
// per molecule for the two means (which have no class).
struct QuantityRow {
  Quantity quantity{Quantity::kMoleculesByRadicals};
  std::optional<std::int32_t> classNumber;
  std::string label;
  double expected{0};
  double expectedSigma{0};  // of one run
};

struct QuantityExpectation {
  // The reduction's refusal of these parameters, as ExpectedAbundances gives it; then rows is empty.
  std::optional<std::string> refusal;
  // The run table's rows first, in its order and with its labels, then branches by radicals,
  // molecules by unpaired spins, spins per molecule, molecules by radical pairs, pairs per molecule.
  std::vector<QuantityRow> rows;
};

// The rows ExpectedQuantities gives for molecules of B branches of V units, in its order, each with
// its quantity, class and label and its values at 0: what every table of these rows holds, line by
// line, whatever the TN_Rad.
std::vector<QuantityRow> QuantityRowsOf(std::int32_t branches, std::int32_t units);

// The rows of ExpectedQuantities from laws of any model of molecules of B branches of V sites, in
// the same order and with the same labels.
std::vector<QuantityRow> QuantityRows(const CountLaws& counts, const ObservableLaws& observables, std::int32_t branches,
                                      std::int32_t units);

// Pure, as ExpectedAbundances; the run table's rows are the same numbers.
QuantityExpectation ExpectedQuantities(const Shape& shape, const std::string& tnRad);
// The same for a charge already read for this shape.
QuantityExpectation ExpectedQuantities(const Shape& shape, const ChargeReading& reading);

// A series' statistics of one row, from the integer counts of its M runs: the mean over the runs, the
// standard deviation of one run (0 for a single run) and the standard error of the mean, sigma /
// sqrt(M). Each is one division of exact integer sums.
struct MeasuredRow {
  double mean{0};
  double sigma{0};
  double sem{0};
};

// The rows of ExpectedQuantities, in its order, measured on the counts of every run of a series of
// N molecules of B branches of V sites; throws std::invalid_argument for no runs or counts of
// another shape.
std::vector<MeasuredRow> MeasuredQuantities(const std::vector<placement::SiteCounts>& runs, const Shape& shape);

// One row beside its measurement (absent for a theory-only sweep), and
// z = (mean - expected) / (expected sigma / sqrt(M)), absent when the expected sigma is 0.
struct ComparedQuantity {
  QuantityRow expected;
  std::optional<MeasuredRow> measured;
  std::optional<double> z;
};

// The expectation beside the series' counts; with no runs, the expectation alone.
std::vector<ComparedQuantity> CompareQuantities(const QuantityExpectation& expectation,
                                                const std::vector<placement::SiteCounts>& runs, const Shape& shape);

}  // namespace mvsim::theory
