// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/DataExport.h"

#include <QFile>

#include <algorithm>
#include <string_view>

#include "core/NumberText.h"
#include "core/random/RandomSources.h"
#include "core/sweep/TitrationSweep.h"
#include "files/FileReplacement.h"
#include "files/QuantityTable.h"
#include "files/SpeciationCsv.h"
#include "ui/speciation/Captions.h"
#include "ui/speciation/ModelTitrationCsv.h"

namespace mvsim::ui::speciation {
namespace {

// A number text as the command line writes it: the program's decimal separator back to ".".
std::string WithFullStopSeparator(std::string text) {
  // Swaps each occurrence and works on its own copy, so the caller's text keeps the user's
  // separator: "2,2" gives "2.2" under a comma, and a full stop leaves the text as it was.
  std::replace(text.begin(), text.end(), DecimalSeparator(), '.');
  return text;
}

}  // namespace

std::string SeriesDataCsv(const SimulationState& state, const std::vector<theory::ComparedQuantity>* viewRows) {
  const SimulationParameters& parameters = state.seriesParameters.value();
  // WindowRandomSource takes TN_Rad in the program's separator, so it gets the stored text; only
  // the copy put into `named` is converted.
  const random::RandomSourceKind source = WindowRandomSource(parameters.shape, parameters.TN_Rad);
  // The test is for null, not for emptiness: an empty vector of rows still goes to the comparison
  // table.
  if (viewRows != nullptr)
    return files::CompareTable(*viewRows, files::SeriesOrigin{0, source}, files::TableFormat::kCsv);
  files::SeriesCsvParameters named{WithFullStopSeparator(parameters.TN_Rad), parameters.SamplingPoints,
                                   parameters.shape, std::string(random::RandomSourceKeyword(source))};
  return files::SeriesCsv(state.seriesCounts, named);
}

std::string TitrationDataCsv(const sweep::Titration& titration) {
  if (titration.settings.model.UsesEnergies()) return ModelTitrationCsv(titration);
  // The command line writes its numbers with ".", whatever the user's separator.
  std::vector<files::TitrationCsvPoint> points;
  for (const sweep::TitrationPoint& point : titration.points) {
    // Each row points to the titration's own series instead of copying it, so `titration` must
    // stay unchanged until the CSV is built. A point without a series passes null.
    points.push_back({WithFullStopSeparator(point.electrons), point.series ? &*point.series : nullptr});
  }
  return files::TitrationCsv(sweep::SweepRequestOf(titration), points);
}

void WriteChosenFile(const QString& fileName, const QByteArray& bytes) {
  // The length is passed along with the pointer, so a zero byte inside a picture does not cut the
  // output short.
  files::ReplaceFile(QFile::encodeName(fileName).toStdString(), std::string_view(bytes.constData(), bytes.size()),
                     files::FifoReader::kMustBePresent);
}

}  // namespace mvsim::ui::speciation
