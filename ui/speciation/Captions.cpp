// SPDX-License-Identifier: GPL-3.0-or-later
// Captions of the speciation charts.
#include "ui/speciation/Captions.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/Charge.h"
#include "core/NumberText.h"
#include "core/random/SourceRule.h"

namespace mvsim::ui::speciation {
namespace {

// The windows always run with seed 0.
QString SourceName(random::RandomSourceKind kind) {
  return QString::fromStdString(random::RandomSourceCaption(kind, 0));
}

// The random sources of a titration's points, in the order of the points: one name when they all use
// the same, else each with the TN_Rad it covers, e.g. "Random sources: classic 32-bit LCG for TN_Rad
// 0 .. 3.5; Philox4x64-10, seed 0 for TN_Rad 3.6 .. 4".
QString SourcesOfTitration(const sweep::Titration& titration) {
  // Neighbouring points that share a source. The ends keep the points' own number texts, so the
  // caption repeats them digit for digit.
  struct Stretch {
    random::RandomSourceKind kind;
    std::string first;
    std::string last;
  };
  std::vector<Stretch> stretches;
  const sweep::TitrationSettings& settings = titration.settings;
  for (const sweep::TitrationPoint& point : titration.points) {
    // The choice depends on the point's own charge, so it can change along the titration and is
    // made anew for each point.
    const random::RandomSourceKind kind = WindowRandomSource(settings.shape, point.electrons);
    // A point is compared with the latest stretch alone, so a source that comes back after another
    // opens a stretch of its own: kinds A, A, B, A give three parts, in the order of the points.
    // The test for empty comes first because back() needs an element.
    if (stretches.empty() || stretches.back().kind != kind) {
      stretches.push_back({kind, point.electrons, point.electrons});
    } else {
      // With points 3.4, 3.5 and 3.6 and a change of source at 3.6, the first stretch ends at 3.5
      // and the next begins and ends at 3.6 until another point extends it.
      stretches.back().last = point.electrons;
    }
  }
  if (stretches.empty()) return {};
  if (stretches.size() == 1) return QStringLiteral("Random source: ") + SourceName(stretches.front().kind);
  QStringList parts;
  for (const Stretch& stretch : stretches) {
    // A stretch of a single point has equal ends and is written as one number, "3.6" rather than
    // "3.6 .. 3.6".
    const QString range =
        stretch.first == stretch.last
            ? QString::fromStdString(stretch.first)
            : QString::fromStdString(stretch.first) + QStringLiteral(" .. ") + QString::fromStdString(stretch.last);
    parts.append(SourceName(stretch.kind) + QStringLiteral(" for TN_Rad ") + range);
  }
  return QStringLiteral("Random sources: ") + parts.join(QStringLiteral("; "));
}

// The model and its parameters as the panel holds them, e.g. "Model: molecule (equilibrium within each
// molecule), P = 10 kJ/mol, J = 0 kJ/mol, T = 298.15 K"; at the electrode also E0.
QString ModelStatement(const sweep::ModelSettings& model) {
  // Indexed by the numeric value of the regime, without a range check: the texts must stay in the
  // order of the enumerators, and a new regime needs its text here.
  static const char* const kMeanings[] = {"as placed", "equilibrium within each molecule",
                                          "equilibrium between the molecules", "equilibrium with an electrode"};
  const auto text = [](const std::string& number) { return QString::fromStdString(number).trimmed(); };
  QString statement = QStringLiteral("Model: %1 (%2), P = %3 kJ/mol, J = %4 kJ/mol, T = %5 K")
                          .arg(QString::fromUtf8(std::string_view{models::RegimeKeyword(model.regime)}),
                               QString::fromUtf8(kMeanings[static_cast<int>(model.regime)]), text(model.pairing),
                               text(model.interaction), text(model.temperature));
  if (model.OverPotential()) statement += QStringLiteral(", E0 = %1 V").arg(text(model.formalPotential));
  return statement;
}

}  // namespace

// Both captions get their source from this one rule. It works the source out again from the shape
// and the electrons text, so a caption holds only as long as the runs choose theirs in the same
// way.
random::RandomSourceKind WindowRandomSource(const Shape& shape, const std::string& electrons) {
  return random::ChooseRandomSource(random::RandomSourceChoice::kAuto, shape.molecules, shape.Sites(),
                                    Charge::Read(electrons, shape).charge.reduced);
}

QString SeriesCaption(const SimulationParameters& parameters) {
  return QStringLiteral("Last series: N = %1, B = %2, V = %3, TN_Rad = %4, M = %5 runs, random source: %6")
      .arg(parameters.shape.molecules)
      .arg(parameters.shape.branches)
      .arg(parameters.shape.units)
      .arg(QString::fromStdString(parameters.TN_Rad))
      .arg(parameters.SamplingPoints)
      .arg(SourceName(WindowRandomSource(parameters.shape, parameters.TN_Rad)));
}

QString TitrationCaption(const sweep::Titration& titration) {
  const sweep::TitrationSettings& settings = titration.settings;
  // Also guards the front() and back() calls below, which need at least one point.
  if (titration.points.empty()) return {};
  const bool overPotential = settings.model.OverPotential();
  // The points' electrons texts are the values of the axis: over a potential they are printed as E
  // with the unit V, else as TN_Rad without a unit, e.g. "TN_Rad 0 .. 4 in 41 points".
  QString caption = QStringLiteral("N = %1, B = %2, V = %3, %4 %5 .. %6%7 in %8 points\n")
                        .arg(settings.shape.molecules)
                        .arg(settings.shape.branches)
                        .arg(settings.shape.units)
                        .arg(overPotential ? QStringLiteral("E") : QStringLiteral("TN_Rad"),
                             QString::fromStdString(titration.points.front().electrons),
                             QString::fromStdString(titration.points.back().electrons),
                             overPotential ? QStringLiteral(" V") : QString())
                        .arg(titration.points.size());
  if (settings.model.UsesEnergies()) caption += ModelStatement(settings.model) + QLatin1Char('\n');
  // Without runs nothing is drawn at random, so the caption ends here and names no source.
  if (settings.samples == 0) return caption + QStringLiteral("Lines: exact theory only (M = 0, no Monte Carlo runs)");
  // Points whose runs are still to come hold no Monte Carlo result. With 12 of 41 done the caption
  // adds "(12 of 41 points computed)"; once all have one, the addition drops out.
  const auto computed = std::count_if(titration.points.begin(), titration.points.end(),
                                      [](const sweep::TitrationPoint& point) { return point.monteCarlo.has_value(); });
  caption += QStringLiteral("Lines: exact theory; points with bars: Monte Carlo mean ± sigma of M = %1 runs per point")
                 .arg(settings.samples);
  // count_if returns a signed count, hence the cast of the unsigned size before the two are
  // compared.
  if (computed < static_cast<std::ptrdiff_t>(titration.points.size())) {
    caption += QStringLiteral(" (%1 of %2 points computed)").arg(computed).arg(titration.points.size());
  }
  // The model's runs all draw from the sound source.
  const QString sources = settings.model.UsesEnergies()
                              ? QStringLiteral("Random source: ") + SourceName(random::RandomSourceKind::kPhilox)
                              : SourcesOfTitration(titration);
  return caption + QStringLiteral("\n") + sources;
}

}  // namespace mvsim::ui::speciation
