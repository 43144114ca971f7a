// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping an action part-way: at every check of a reduction, an analysis and a series, the program's
// state is left exactly as it was, and the next action gives what it would have given had the
// stopped one never started. Running out of memory part-way leaves the state the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/Analysis.h"
#include "core/MonteCarlo.h"
#include "core/Reduction.h"
#include "core/ResourceError.h"
#include "core/RunningAction.h"
#include "core/placement/PlacementEngine.h"
#include "core/placement/ReachableSites.h"
#include "tests/core/StateFingerprint.h"
#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

using testing::Fingerprint;
using testing::RecordingView;

// What the view does at its n-th stop question (counted from 1).
enum class Answer { kStop, kResourceFailure, kOutOfMemory };

class StoppingView : public RecordingView {
 public:
  StoppingView(int atQuestion, Answer answer) : atQuestion_{atQuestion}, answer_{answer} {}
  bool StopRequested() override {
    ++questions;
    if (atQuestion_ <= 0 || questions < atQuestion_) return false;
    if (answer_ == Answer::kResourceFailure) throw ResourceError("no thread to be had");
    if (answer_ == Answer::kOutOfMemory) throw std::bad_alloc();
    return true;
  }
  int questions{0};

 private:
  int atQuestion_;
  Answer answer_;
};

// A state that has been through every action once, with other values than the ones stopped below.
void Prepare(SimulationState& state, std::int32_t molecules) {
  RecordingView view;
  const SimulationParameters earlier = ParametersFor(molecules, 3, 2, "1.5", 3);
  ApplyMonteCarlo(state, earlier, view);
  ReduceVacantSites(state, earlier, view);
  AnalyzeResults(state, earlier, view);
}

enum class Action { kReduce, kAnalyze, kSeries };

void Run(Action action, SimulationState& state, const SimulationParameters& parameters, RecordingView& view) {
  switch (action) {
    case Action::kReduce:
      view.Note(ReduceVacantSites(state, parameters, view));
      return;
    case Action::kAnalyze:
      view.Note(AnalyzeResults(state, parameters, view));
      return;
    case Action::kSeries:
      view.Note(ApplyMonteCarlo(state, parameters, view));
      return;
  }
}

// For every stop question the action asks (or those in `questions` when given; a negative one
// counts back from the last question of a run after the first, which asks fewer, the reach count
// being remembered, so that it stays late in the action whatever the batches): stopping there
// leaves the prepared state as it was, and running the action again then ends as it does on the
// prepared state without the stop.
void ExpectNoTraceOfStops(Action action, const SimulationParameters& parameters, Answer answer,
                          std::vector<int> questions = {}) {
  SimulationState reference;
  Prepare(reference, parameters.shape.molecules);
  const std::string before = Fingerprint(reference);
  StoppingView counting{0, Answer::kStop};
  Run(action, reference, parameters, counting);
  const std::string after = Fingerprint(reference);
  ASSERT_GT(counting.questions, 0);
  if (questions.empty()) {
    for (int q = 1; q <= counting.questions; ++q) questions.push_back(q);
  }
  // The questions of a run after the first, which asks those of the reach count only once.
  SimulationState repeat;
  Prepare(repeat, parameters.shape.molecules);
  StoppingView recounting{0, Answer::kStop};
  Run(action, repeat, parameters, recounting);
  for (int question : questions) {
    if (question < 0) question += recounting.questions + 1;
    SCOPED_TRACE("stopped at question " + std::to_string(question) + " of " + std::to_string(recounting.questions));
    SimulationState state;
    Prepare(state, parameters.shape.molecules);
    ASSERT_EQ(Fingerprint(state), before);
    StoppingView stopping{question, answer};
    if (answer == Answer::kStop) {
      EXPECT_THROW(Run(action, state, parameters, stopping), ActionCancelled);
    } else {
      EXPECT_THROW(Run(action, state, parameters, stopping), ResourceError);
    }
    EXPECT_EQ(stopping.seriesDone, 0);
    EXPECT_EQ(Fingerprint(state), before);
    RecordingView again;
    Run(action, state, parameters, again);
    EXPECT_EQ(Fingerprint(state), after);
  }
}

TEST(Cancellation, ASeriesStoppedAtAnyCheckLeavesNoTrace) {
  // Small enough for the plain loop: the checks between runs, in each reduction and in each analysis.
  ExpectNoTraceOfStops(Action::kSeries, ParametersFor(300, 2, 3, "2.5", 4), Answer::kStop);
}

TEST(Cancellation, AResourceFailureAnywhereInASeriesLeavesNoTrace) {
  ExpectNoTraceOfStops(Action::kSeries, ParametersFor(300, 2, 3, "2.5", 4), Answer::kResourceFailure);
  ExpectNoTraceOfStops(Action::kSeries, ParametersFor(300, 2, 3, "2.5", 4), Answer::kOutOfMemory, {1, 5, 9});
}

TEST(Cancellation, AnAnalysisStoppedBeforeOrAfterItsCountLeavesNoTrace) {
  ExpectNoTraceOfStops(Action::kAnalyze, ParametersFor(5000, 3, 2, "1.5"), Answer::kStop);
}

TEST(Cancellation, AReductionStoppedInTheFastPlacementLeavesNoTrace) {
  // A million molecules: the engine's batches, with a question every region of the table a batch.
  // Fewer sites than the table of before: the new table is written over a copy of the old.
  ExpectNoTraceOfStops(Action::kReduce, ParametersFor(1000000, 2, 2, "3.1"), Answer::kStop, {1, 2, 3, 30, -30, -3});
  // The same shape as the table of before: the new table is built aside.
  ExpectNoTraceOfStops(Action::kReduce, ParametersFor(1000000, 3, 2, "4.5"), Answer::kStop, {1, 2, 3, 30, -30, -3});
}

SimulationParameters WithPhilox(SimulationParameters parameters) {
  parameters.source = random::RandomSourceChoice::kPhilox;
  return parameters;
}

TEST(Cancellation, APhiloxReductionOrSeriesStoppedAnywhereLeavesNoTrace) {
  // A million molecules: a question before each block of the uniform placement.
  ExpectNoTraceOfStops(Action::kReduce, WithPhilox(ParametersFor(1000000, 2, 2, "3.1")), Answer::kStop,
                       {1, 2, 3, 10, -3, -1});
  ExpectNoTraceOfStops(Action::kReduce, WithPhilox(ParametersFor(1000000, 3, 2, "4.5")), Answer::kStop,
                       {1, 2, 3, 10, -3, -1});
  ExpectNoTraceOfStops(Action::kSeries, WithPhilox(ParametersFor(300, 2, 3, "2.5", 4)), Answer::kStop);
}

TEST(Cancellation, ASeriesStoppedInItsReachableSiteCountLeavesNoTrace) {
  // A grid no other test counts, so that the count really runs: its first question stops it.
  const SimulationParameters parameters = ParametersFor(345679, 1, 3, "0.5", 3);
  SimulationState state;
  StoppingView stopping{1, Answer::kStop};
  EXPECT_THROW(ApplyMonteCarlo(state, parameters, stopping), ActionCancelled);
  EXPECT_TRUE(stopping.expected.empty());
  EXPECT_EQ(Fingerprint(state), Fingerprint(SimulationState{}));
  // The stopped count is not remembered as a whole one.
  EXPECT_EQ(placement::CountReachableSites(placement::PlacementGrid{345679, 3}, 0, INT64_MAX),
            placement::CountReachableSitesWith(placement::PlacementGrid{345679, 3}, 0, INT64_MAX,
                                               placement::VectorPath::kPlain, 1));
}

TEST(Cancellation, ThePlacementStopsInsideItsVacancyFinish) {
  const placement::PlacementGrid grid{200000, 24};
  CellTable table{grid.molecules + 1, grid.sitesPerMolecule + 1};
  table.ReservePackedRows(grid.molecules);
  StoppingView stopping{2, Answer::kStop};
  RunningAction running{stopping};
  placement::EngineOptions options;
  options.plainLoopForSmallCases = false;
  options.vacancyFinish = INT64_MAX;  // straight to the vacancy finish after the first question
  options.action = &running;
  RandomSource random{77};
  EXPECT_THROW(placement::PlaceReducedSitesWith(table, grid, 4000000, random, options), ActionCancelled);
  EXPECT_EQ(stopping.questions, 2);
  EXPECT_EQ(random.state, 77u);
}

}  // namespace
}  // namespace mvsim
