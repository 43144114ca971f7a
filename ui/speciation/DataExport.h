// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's "Export data...": the data of the chart shown, as the command line writes
// the same numbers, and the file the user named, replaced the way every such file is.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

#include "core/SimulationState.h"
#include "core/sweep/Titration.h"
#include "core/theory/Quantities.h"

namespace mvsim::ui::speciation {

// The last series of `state` (which has one): with `viewRows` null, its species as `mvsim-batch`'s
// series CSV; else those rows of another view, each with its quantity, denominator, class and
// standard error of the mean.
std::string SeriesDataCsv(const SimulationState& state, const std::vector<theory::ComparedQuantity>* viewRows);

// The titration drawn as `mvsim-batch sweep` writes it, under its energy model or as placed.
std::string TitrationDataCsv(const sweep::Titration& titration);

// Writes `bytes` as every file a user names is written (files/FileReplacement.h). A FIFO without a
// reader fails at once rather than holding the windows up.
void WriteChosenFile(const QString& fileName, const QByteArray& bytes);

}  // namespace mvsim::ui::speciation
