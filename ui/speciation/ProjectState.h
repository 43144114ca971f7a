// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's picture as a project (files/ProjectFile.h) and back: the titration drawn
// with its model, the quantity and class the chart shows, the measured data over it, and the last fit
// with the fields it was asked with. The texts the user typed are kept as typed, with "." in the file
// and the program's decimal separator in the window.
#pragma once

#include <optional>
#include <string>

#include "core/fit/Fit.h"
#include "core/sweep/Titration.h"
#include "files/ProjectFile.h"
#include "ui/speciation/FitPanel.h"

namespace mvsim::ui::speciation {

// What the window shows, as a project: the titration drawn, the quantity and class of its chart
// (none for every class), the measured data with the file they came from, and the last fit.
files::Project ProjectOf(const sweep::Titration& titration, theory::Quantity quantity, std::optional<int> classNumber,
                         const std::optional<fit::MeasuredData>& measured, const std::string& measuredPath,
                         const std::optional<FitOutcome>& lastFit);

// Why the window cannot show a project it has read (it shows one dataset, not several); nothing when
// it can.
std::optional<std::string> ProjectRefusal(const files::Project& project);

// The titration the project asks for, as the window's fields hold it.
sweep::TitrationSettings TitrationSettingsOf(const files::Project& project);

// The project's last fit as the fit panel shows it, and what drawing its curve and residuals needs:
// the x axis and the fitted dataset. Only for a project with a fit.
FitOutcome FitOutcomeOf(const files::Project& project);
fit::FitProblem DrawnFitOf(const files::Project& project);

}  // namespace mvsim::ui::speciation
