// SPDX-License-Identifier: GPL-3.0-or-later
// ExpectedAbundances and Compare: the laws of the counts as percentages of the run table's rows, and
// a series beside them.
#include "core/theory/Theory.h"

#include <cmath>
#include <stdexcept>

#include "core/NumberText.h"
#include "core/ReductionRules.h"
#include "core/SpeciesNames.h"
#include "core/theory/CountLaws.h"

namespace mvsim::theory {
namespace {

// A share and its variance as the percentages of a row. The double nearest to the extended value:
// below about 2.2e-308 % that is a subnormal with fewer digits, and below about 4.9e-324 % it is 0.
ExpectedSpecies Row(std::string label, const ShareLaw& law) {
  return ExpectedSpecies{std::move(label), static_cast<double>(100 * law.mean),
                         static_cast<double>(100 * std::sqrt(law.variance))};
}

}  // namespace

Expectation ExpectedAbundances(const Shape& shape, const std::string& tnRad) {
  return ExpectedAbundances(shape, Charge::Read(tnRad, shape));
}

Expectation ExpectedAbundances(const Shape& shape, const ChargeReading& reading) {
  Expectation expectation;
  if (reading.refusal) {
    expectation.refusal = reading.refusal;
    return expectation;
  }
  const CountLaws laws = LawsOfCounts(ReductionSize{shape, reading.charge.reduced});
  const std::int32_t sitesPerMolecule = shape.Sites();
  expectation.rows.reserve(laws.molecules.size() + laws.branchSites.size());
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) {
    expectation.rows.push_back(Row(SpeciesName(sitesPerMolecule, k), laws.molecules[k]));
  }
  for (std::size_t i = 0; i < laws.branchSites.size(); ++i) {
    expectation.rows.push_back(Row(kBranchSpeciesLabels[i], laws.branchSites[i]));
  }
  return expectation;
}

std::vector<ComparedSpecies> Compare(const std::vector<RowStatistics>& series, const Expectation& theory,
                                     std::int32_t samples) {
  if (samples < 1) throw std::invalid_argument("A series has at least one run");
  if (series.size() != theory.rows.size()) {
    throw std::invalid_argument("The series and the theory have different species rows");
  }
  std::vector<ComparedSpecies> compared;
  compared.reserve(series.size());
  const long double rootSamples = std::sqrt(static_cast<long double>(samples));
  for (std::size_t i = 0; i < series.size(); ++i) {
    const RowStatistics& measured = series[i];
    const ExpectedSpecies& expected = theory.rows[i];
    if (measured.label != expected.label) {
      throw std::invalid_argument("The series row '" + measured.label + "' is not the theory's '" + expected.label +
                                  "'");
    }
    ComparedSpecies row{measured.label,           measured.mean,         measured.sigma,
                        expected.expectedPercent, expected.sigmaPercent, std::nullopt};
    if (expected.sigmaPercent > 0) {
      const long double deviation = static_cast<long double>(measured.mean) - expected.expectedPercent;
      row.z = static_cast<double>(deviation * rootSamples / expected.sigmaPercent);
    }
    compared.push_back(std::move(row));
  }
  return compared;
}

}  // namespace mvsim::theory
