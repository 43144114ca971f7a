// SPDX-License-Identifier: GPL-3.0-or-later
// The curve, model and row of the titration shown, for the fit and the inversion.
#include "ui/speciation/FitSetup.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/NumberText.h"
#include "core/sweep/ModelTitration.h"
#include "ui/speciation/QuantityTitles.h"

namespace mvsim::ui::speciation {

// Turns the titration on show into the curve, model values and single row that a fit needs, and
// converts numbers between field text and double. FitSetupOf checks in order for points, a chosen
// class and a readable model, and the first failure returns its reason with no setup.
// ReadFieldNumber and ResultText serve the fit panel's input and output.
FitSetupOrRefusal FitSetupOf(const sweep::Titration& titration, theory::Quantity quantity,
                             std::optional<int> classNumber) {
  if (titration.points.empty()) return {std::nullopt, "Draw a titration first: the fit follows its curve"};
  const bool hasClasses = !IsMeanPerMolecule(quantity);
  if (hasClasses && !classNumber) {
    return {std::nullopt,
            "Choose one class in \"Class\": the measured values follow one row of the chart, not every class"};
  }
  const sweep::ModelReading reading = sweep::ReadModel(titration.settings);
  if (!reading.choice) return {std::nullopt, reading.refusal};
  const models::ModelChoice& model = *reading.choice;
  FitSetup setup;
  setup.curve.shape = {titration.settings.shape.molecules, titration.settings.shape.branches,
                       titration.settings.shape.units};
  setup.curve.regime = model.regime;
  setup.curve.temperature = model.temperature;
  setup.curve.axis = titration.settings.model.OverPotential() ? fit::Axis::kPotential : fit::Axis::kElectrons;
  // The bare 1 is the efficiency, which the fit panel replaces with its own field.
  setup.model = {model.pairing, model.interaction, 1, model.FormalPotential()};
  setup.row.quantity = quantity;
  // For a mean per molecule a class passed in is ignored.
  if (hasClasses) setup.row.classNumber = *classNumber;
  return {setup, {}};
}

std::optional<double> ReadFieldNumber(std::string_view text) {
  try {
    const double value = static_cast<double>(ParseReal(text));
    // Checked after the conversion to double, so an infinite or NaN value is refused like a text
    // that does not parse.
    if (std::isfinite(value)) return value;
  } catch (const ConversionError&) {
  }
  return std::nullopt;
}

std::string ResultText(double value) {
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  // to_chars writes "." in any locale, hence the replacement below. 1234.5678 gives "1234.57" and
  // 1234567 gives "1.23457e+06", well within 32 characters.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  std::string written = error == std::errc{} ? std::string(text, end) : std::string{"nan"};
  std::replace(written.begin(), written.end(), '.', DecimalSeparator());
  return written;
}

}  // namespace mvsim::ui::speciation
