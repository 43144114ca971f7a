// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state: the five tables, the histogram and branch counts, the remembered
// directories and the random source. Created at start-up, lives until exit, never saved.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CellTable.h"
#include "core/NumberText.h"
#include "core/ParameterLimits.h"
#include "core/RandomSource.h"
#include "core/Shape.h"
#include "core/placement/SiteCounts.h"
#include "core/random/RandomSources.h"

namespace mvsim {

// The values an action works with, read from the main window's fields when the action starts.
// N, B and V lie within the ranges of core/ParameterLimits.h; TN_MV, shown by the main window, is
// the shape's sites per molecule.
struct SimulationParameters {
  Shape shape{10000, 2, 2};
  std::string TN_Rad{"2.2"};       // reduced sites per molecule, as typed
  std::int32_t SamplingPoints{3};  // M, 3 .. 1000
  // Which random source the reductions use (core/random/SourceRule.h); the windows always use the rule.
  random::RandomSourceChoice source{random::RandomSourceChoice::kAuto};
};

// The parameters as the main window holds them for these values.
inline SimulationParameters ParametersFor(const Shape& shape, std::string tnRad, std::int32_t samplingPoints = 3) {
  return SimulationParameters{shape, std::move(tnRad), samplingPoints};
}
inline SimulationParameters ParametersFor(std::int32_t molecules, std::int32_t branches, std::int32_t units,
                                          std::string tnRad, std::int32_t samplingPoints = 3) {
  return ParametersFor(Shape{molecules, branches, units}, std::move(tnRad), samplingPoints);
}

// The TN_Rad the main window starts with; written with the decimal separator in use.
inline constexpr long double kDefaultElectronsPerMolecule = 2.2L;

// The mean and standard deviation of one row of the run table as the statistics compute them, before
// the cut to eight characters: what views that draw or compare numbers read, never the cut texts.
struct RowStatistics {
  std::string label;
  double mean{0};
  double sigma{0};
};

// Where the Philox source stands: the seed and sweep point it started with, and how many reductions it
// has made since, so that every reduction draws from a stream of its own.
struct PhiloxCursor {
  std::uint32_t seed{0};
  std::uint64_t point{0};
  std::uint64_t reductions{0};
};

struct SimulationState {
  CellTable SiteTable{10001, 5};
  CellTable SpeciesTable{6, 3};
  CellTable BranchSpeciesTable{6, 3};
  CellTable RunTable{5, 5};
  CellTable StatisticsTable{5, 3};
  std::vector<std::int32_t> SiteCountHistogram;
  std::array<std::int32_t, 3> BranchSpeciesCounts{0, 0, 0};
  std::string StartDirectory;
  std::string SavedDirectory;
  RandomSource random;
  PhiloxCursor philox;
  // The memory of the site table that the last reduction built beside the old one replaced, kept
  // for the next such reduction to build into. Its cells are never shown, saved or restored.
  CellTable spareSiteTable{0, 0};

  // The shape of the last reduction; the analysis only reads a site table of the current shape.
  std::optional<Shape> reducedShape;
  // The parameters of the series held in RunTable and StatisticsTable; the report states these.
  std::optional<SimulationParameters> seriesParameters;
  // Rows 1 .. RowCount - 1 of StatisticsTable as numbers, rewritten with it.
  std::vector<RowStatistics> seriesStatistics;
  // The source that made the series held in RunTable.
  std::optional<random::RandomSourceKind> seriesSource;
  // The exact counts of the last analysis, and of every run of the series held in RunTable, in run
  // order: the statistics that are compared with the theory come from these, not from the texts.
  placement::SiteCounts analysisCounts;
  std::vector<placement::SiteCounts> seriesCounts;
};

// A fresh start from `seed`: the classic source's first state is the seed, and the Philox source's
// streams are those of the seed and the sweep point. Seed 0 and point 0 are the program's own start.
inline void SeedRandomSources(SimulationState& state, std::uint32_t seed, std::uint64_t point = 0) {
  state.random.state = seed;
  state.philox = PhiloxCursor{seed, point, 0};
}

}  // namespace mvsim
