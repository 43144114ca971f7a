// SPDX-License-Identifier: GPL-3.0-or-later
// The points of a titration and their theory.
#include "ui/speciation/Titration.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/NumberText.h"
#include "core/sweep/SweepPoints.h"

namespace mvsim::ui::speciation {

TitrationOrRefusal TheoryOfTitration(const TitrationSettings& settings) {
  Titration titration;
  titration.Settings = settings;
  std::vector<std::string> texts = sweep::PointsBetween(settings.From, settings.To, settings.Steps);
  titration.Points.resize(texts.size());
  // A table of 121 species takes a few milliseconds, so the points are shared out over the cores;
  // point i always goes to worker i mod n, and each writes only its own points.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::exception_ptr> failures(workers);
  auto computeShare = [&](std::size_t first) {
    try {
      for (std::size_t i = first; i < texts.size(); i += workers) {
        titration.Points[i].Theory = theory::ExpectedAbundances(settings.MoleculeCount, settings.BranchCount,
                                                                settings.UnitsPerBranch, texts[i]);
      }
    } catch (...) {
      failures[first] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t w = 1; w < std::min(workers, texts.size()); ++w) helpers.emplace_back(computeShare, w);
    computeShare(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TitrationPoint& point = titration.Points[i];
    if (point.Theory.Refusal) return {std::nullopt, "TN_Rad " + texts[i] + ": " + *point.Theory.Refusal};
    point.ElectronsValue = static_cast<double>(ParseReal(texts[i]));
    point.Electrons = std::move(texts[i]);
  }
  return {std::move(titration), {}};
}

}  // namespace mvsim::ui::speciation
