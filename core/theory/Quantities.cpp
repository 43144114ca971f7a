// SPDX-License-Identifier: GPL-3.0-or-later
// ExpectedQuantities, MeasuredQuantities and CompareQuantities: the laws of every quantity as rows,
// and a series' exact statistics beside them.
#include "core/theory/Quantities.h"

#include <cmath>
#include <stdexcept>

#include "core/Charge.h"
#include "core/NumberText.h"
#include "core/ReductionRules.h"
#include "core/SpeciesNames.h"
#include "core/theory/ObservableLaws.h"
#include "core/theory/Theory.h"

namespace mvsim::theory {
namespace {

// Only a count of exactly 1 takes the singular, so class 0 reads "0 radicals".
std::string Plural(std::int64_t count, const char* one, const char* many) {
  return FormatInteger(count) + " " + (count == 1 ? one : many);
}

// What one row counts in a run, and over what.
struct RowCount {
  // A plain function pointer, so a row can carry no captured state: whatever varies between the
  // classes of a quantity has to go through index. The two per-molecule rows ignore it.
  std::int64_t (*count)(const placement::SiteCounts& counts, std::size_t index);
  std::size_t index;
  std::int64_t denominator;  // of a share, or twice N for the pairs per molecule
  std::int64_t scale;        // 100 for percent, 1 for per molecule
};

// Builds one entry for each row of QuantityRowsOf, in the same order. CompareQuantities joins the
// two lists by position and checks only their lengths, so a quantity added, moved or resized here
// must change there too. For B = 2 and V = 3 both give 7 + 3 + 4 + 3 + 1 + 3 + 1 = 22 rows.
std::vector<RowCount> RowCounts(const Shape& shape) {
  const std::int32_t molecules = shape.molecules;
  const std::int32_t branches = shape.branches;
  const std::int32_t units = shape.units;
  const std::int64_t sites = shape.AllSites();
  std::vector<RowCount> rows;
  const auto add = [&](auto count, std::size_t classes, std::int64_t denominator, std::int64_t scale) {
    // The unary plus turns the captureless lambda into the function pointer that RowCount stores;
    // a lambda with a capture would not compile here.
    for (std::size_t i = 0; i < classes; ++i) rows.push_back({+count, i, denominator, scale});
  };
  add([](const placement::SiteCounts& c, std::size_t i) { return c.moleculesBySites[i]; },
      static_cast<std::size_t>(branches * units) + 1, molecules, 100);
  add(
      [](const placement::SiteCounts& c, std::size_t i) {
        // The order 0, 1, 2 must stay that of kBranchSpeciesLabels, from which QuantityRowsOf
        // labels the same classes.
        return i == 0 ? c.nonReduced : i == 1 ? c.monoradical : c.diradical;
      },
      3, sites, 100);
  // One factor is widened before the multiplication, so N x B is computed in 64 bits and cannot
  // overflow a 32-bit product.
  add([](const placement::SiteCounts& c, std::size_t i) { return c.branchesByRadicals[i]; },
      static_cast<std::size_t>(units) + 1, std::int64_t{molecules} * branches, 100);
  add([](const placement::SiteCounts& c, std::size_t i) { return c.moleculesByUnpaired[i]; },
      static_cast<std::size_t>(branches) + 1, molecules, 100);
  add([](const placement::SiteCounts& c, std::size_t) { return c.monoradical; }, 1, molecules, 1);
  // The integer division is per branch, before multiplying by B: an odd unit in one branch never
  // pairs with one in another. B = 2 and V = 3 give classes 0 to 2, not 0 to 3.
  add([](const placement::SiteCounts& c, std::size_t i) { return c.moleculesByPairs[i]; },
      static_cast<std::size_t>(branches * (units / 2)) + 1, molecules, 100);
  // Two diradical sites make one pair, hence 2N: 6 such sites in 4 molecules are 6 / 8 = 0.75
  // pairs per molecule.
  add([](const placement::SiteCounts& c, std::size_t) { return c.diradical; }, 1, 2 * std::int64_t{molecules}, 1);
  return rows;
}

// __int128 is a compiler extension; __extension__ keeps pedantic builds from warning about it.
__extension__ typedef __int128 Wide;

// Sums the raw counts as integers and applies scale and denominator only at the end, so the order
// of the runs cannot change the result. Counts 2 and 4 over a denominator of 10, in percent: the
// mean is 6 x 100 / (2 x 10) = 30, the spread 2 x 20 - 36 = 4, the variance 4 / 2 = 2, sigma 10 x
// 1.414 = 14.14 and sem 10.
MeasuredRow Measure(const std::vector<placement::SiteCounts>& runs, const RowCount& row) {
  Wide sum = 0, squares = 0;
  for (const placement::SiteCounts& run : runs) {
    const Wide count = row.count(run, row.index);
    sum += count;
    squares += count * count;
  }
  const auto samples = static_cast<Wide>(runs.size());
  const long double scale = static_cast<long double>(row.scale) / static_cast<long double>(row.denominator);
  MeasuredRow measured;
  measured.mean = static_cast<double>(static_cast<long double>(sum * row.scale) /
                                      static_cast<long double>(samples * row.denominator));
  // A single run would make M (M - 1) zero; its sigma and sem keep their initial 0.
  if (samples > 1) {
    // M sum c^2 - (sum c)^2 is exact in 128 bits: at most 1000 runs of counts up to 1.2e9.
    const Wide spread = samples * squares - sum * sum;
    // Dividing by M (M - 1) gives the sample variance of the counts, still unscaled; the next step
    // brings its root to the row's unit.
    const long double variance = static_cast<long double>(spread) / static_cast<long double>(samples * (samples - 1));
    const long double sigma = scale * std::sqrt(variance);
    measured.sigma = static_cast<double>(sigma);
    measured.sem = static_cast<double>(sigma / std::sqrt(static_cast<long double>(samples)));
  }
  return measured;
}

}  // namespace

std::string_view QuantityName(Quantity quantity) {
  switch (quantity) {
    case Quantity::kMoleculesByRadicals:
      return "molecules_by_radicals";
    case Quantity::kSitesByKind:
      return "sites_by_kind";
    case Quantity::kBranchesByRadicals:
      return "branches_by_radicals";
    case Quantity::kMoleculesByUnpaired:
      return "molecules_by_unpaired";
    case Quantity::kUnpairedPerMolecule:
      return "unpaired_per_molecule";
    case Quantity::kMoleculesByPairs:
      return "molecules_by_pairs";
    case Quantity::kPairsPerMolecule:
      return "pairs_per_molecule";
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch,
  // compilers can warn when a new quantity has no name.
  return "";
}

std::string_view DenominatorName(Quantity quantity) {
  switch (quantity) {
    case Quantity::kSitesByKind:
      return "sites";
    case Quantity::kBranchesByRadicals:
      return "branches";
    // The two per-molecule means belong here as well as the shares of molecules.
    default:
      return "molecules";
  }
}

std::string_view UnitName(Quantity quantity) {
  return quantity == Quantity::kUnpairedPerMolecule || quantity == Quantity::kPairsPerMolecule ? "per_molecule"
                                                                                               : "percent";
}

// Fixes the row order and labels for both theory paths, QuantityRows and ExpectedQuantities, which
// then fill in the values by quantity and class.
std::vector<QuantityRow> QuantityRowsOf(std::int32_t branches, std::int32_t units) {
  const std::int32_t sitesPerMolecule = branches * units;
  std::vector<QuantityRow> rows;
  const auto add = [&rows](Quantity quantity, std::optional<std::int32_t> classNumber, std::string label) {
    rows.push_back({quantity, classNumber, std::move(label), 0, 0});
  };
  for (std::int32_t k = 0; k <= sitesPerMolecule; ++k) {
    add(Quantity::kMoleculesByRadicals, k, SpeciesName(sitesPerMolecule, k));
  }
  for (std::int32_t kind = 0; kind < 3; ++kind) add(Quantity::kSitesByKind, kind, kBranchSpeciesLabels[kind]);
  for (std::int32_t j = 0; j <= units; ++j) {
    add(Quantity::kBranchesByRadicals, j, "Branches with " + Plural(j, "radical", "radicals") + " (% of branches)");
  }
  for (std::int32_t s = 0; s <= branches; ++s) {
    add(Quantity::kMoleculesByUnpaired, s,
        "Molecules with " + Plural(s, "unpaired spin", "unpaired spins") + " (% of molecules)");
  }
  add(Quantity::kUnpairedPerMolecule, std::nullopt, "Unpaired spins per molecule (mean over molecules)");
  // The upper bound must match the number of pair classes in RowCounts, or the rows after it no
  // longer line up.
  for (std::int32_t r = 0; r <= branches * (units / 2); ++r) {
    add(Quantity::kMoleculesByPairs, r,
        "Molecules with " + Plural(r, "radical pair", "radical pairs") + " (% of molecules)");
  }
  add(Quantity::kPairsPerMolecule, std::nullopt, "Radical pairs per molecule (mean over molecules)");
  return rows;
}

namespace {

// A row's expected value and sigma of one run from the law of its share, in percent or per molecule.
void Take(QuantityRow& row, const ShareLaw& law, long double scale) {
  row.expected = static_cast<double>(scale * law.mean);
  // The root is taken before scaling, because a standard deviation scales linearly: a share with
  // variance 0.0004 has a sigma of 0.02, or 2 percent.
  row.expectedSigma = static_cast<double>(scale * std::sqrt(law.variance));
}

// The rows of branches, spins and pairs.
void TakeObservable(QuantityRow& row, const ObservableLaws& laws) {
  // The two means have no class and get 0 here, which their cases do not use.
  const auto c = static_cast<std::size_t>(row.classNumber.value_or(0));
  switch (row.quantity) {
    case Quantity::kBranchesByRadicals:
      Take(row, laws.branchesByRadicals[c], 100);
      break;
    case Quantity::kMoleculesByUnpaired:
      Take(row, laws.moleculesByUnpaired[c], 100);
      break;
    case Quantity::kUnpairedPerMolecule:
      Take(row, laws.unpairedPerMolecule, 1);
      break;
    case Quantity::kMoleculesByPairs:
      Take(row, laws.moleculesByPairs[c], 100);
      break;
    case Quantity::kPairsPerMolecule:
      Take(row, laws.pairsPerMolecule, 1);
      break;
    // Left untouched: both callers fill these rows themselves from the count laws or the
    // abundances.
    case Quantity::kMoleculesByRadicals:
    case Quantity::kSitesByKind:
      break;
  }
}

}  // namespace

std::vector<QuantityRow> QuantityRows(const CountLaws& counts, const ObservableLaws& observables, std::int32_t branches,
                                      std::int32_t units) {
  std::vector<QuantityRow> rows = QuantityRowsOf(branches, units);
  for (QuantityRow& row : rows) {
    // Classes index the laws directly, so both sets of laws must be for the same B and V as the
    // arguments.
    const auto c = static_cast<std::size_t>(row.classNumber.value_or(0));
    if (row.quantity == Quantity::kMoleculesByRadicals) {
      Take(row, counts.molecules[c], 100);
    } else if (row.quantity == Quantity::kSitesByKind) {
      Take(row, counts.branchSites[c], 100);
    } else {
      TakeObservable(row, observables);
    }
  }
  return rows;
}

QuantityExpectation ExpectedQuantities(const Shape& shape, const std::string& tnRad) {
  return ExpectedQuantities(shape, Charge::Read(tnRad, shape));
}

QuantityExpectation ExpectedQuantities(const Shape& shape, const ChargeReading& reading) {
  const Expectation abundances = ExpectedAbundances(shape, reading);
  QuantityExpectation expectation{abundances.refusal, {}};
  // Stops before any observable law is computed, leaving rows empty beside the refusal.
  if (abundances.refusal) return expectation;
  const ObservableLaws laws = LawsOfObservables(ReductionSize{shape, reading.charge.reduced});
  const auto sitesPerMolecule = static_cast<std::size_t>(shape.Sites());
  expectation.rows = QuantityRowsOf(shape.branches, shape.units);
  for (QuantityRow& row : expectation.rows) {
    const auto c = static_cast<std::size_t>(row.classNumber.value_or(0));
    // The abundances list B x V + 1 molecular rows before the three kinds of site, so with B = 2
    // and V = 3 the monoradical row, class 1, is at 6 + 1 + 1 = 8.
    if (row.quantity == Quantity::kMoleculesByRadicals || row.quantity == Quantity::kSitesByKind) {
      // The run table's rows are those of ExpectedAbundances, the same numbers.
      const ExpectedSpecies& species =
          abundances.rows[row.quantity == Quantity::kSitesByKind ? sitesPerMolecule + 1 + c : c];
      row.expected = species.expectedPercent;
      row.expectedSigma = species.sigmaPercent;
    } else {
      TakeObservable(row, laws);
    }
  }
  return expectation;
}

std::vector<MeasuredRow> MeasuredQuantities(const std::vector<placement::SiteCounts>& runs, const Shape& shape) {
  // Measure divides by the number of runs, so an empty series has no mean.
  if (runs.empty()) throw std::invalid_argument("A series has at least one run");
  const placement::SiteCounts empty = placement::EmptySiteCounts(shape.units, shape.branches);
  for (const placement::SiteCounts& run : runs) {
    // RowCounts' functions index these four vectors without a check of their own; equal sizes keep
    // each index in range. The number of molecules is not compared, so the shape must be the one
    // the runs were made with, as it sets the denominators.
    if (run.moleculesBySites.size() != empty.moleculesBySites.size() ||
        run.branchesByRadicals.size() != empty.branchesByRadicals.size() ||
        run.moleculesByUnpaired.size() != empty.moleculesByUnpaired.size() ||
        run.moleculesByPairs.size() != empty.moleculesByPairs.size()) {
      throw std::invalid_argument("The counts of a run are not those of molecules of this shape");
    }
  }
  std::vector<MeasuredRow> measured;
  for (const RowCount& row : RowCounts(shape)) measured.push_back(Measure(runs, row));
  return measured;
}

std::vector<ComparedQuantity> CompareQuantities(const QuantityExpectation& expectation,
                                                const std::vector<placement::SiteCounts>& runs, const Shape& shape) {
  std::vector<ComparedQuantity> compared;
  compared.reserve(expectation.rows.size());
  for (const QuantityRow& row : expectation.rows) compared.push_back({row, std::nullopt, std::nullopt});
  // Measurement and z stay absent in every row, and the shape is not used.
  if (runs.empty()) return compared;
  const std::vector<MeasuredRow> measured = MeasuredQuantities(runs, shape);
  // A refused expectation has no rows, so passing runs beside one ends here.
  if (measured.size() != compared.size()) {
    throw std::invalid_argument("The series and the theory have different rows");
  }
  const long double rootSamples = std::sqrt(static_cast<long double>(runs.size()));
  for (std::size_t i = 0; i < compared.size(); ++i) {
    ComparedQuantity& row = compared[i];
    row.measured = measured[i];
    // A zero sigma means the count cannot vary, and z would divide by zero. Otherwise a mean of 31
    // against 30 with sigma 2 over 16 runs gives z = 1 x 4 / 2 = 2.
    if (row.expected.expectedSigma > 0) {
      const long double deviation = static_cast<long double>(measured[i].mean) - row.expected.expected;
      row.z = static_cast<double>(deviation * rootSamples / row.expected.expectedSigma);
    }
  }
  return compared;
}

}  // namespace mvsim::theory
