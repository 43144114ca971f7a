// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/ModelInputs.h"

#include <charconv>
#include <cmath>

namespace mvsim::models {
namespace {

// Both ends are accepted unless aboveLow is set. The wording repeats the bounds as text for the
// refusal, so the two change together.
struct InputRange {
  double low;
  double high;
  bool aboveLow;  // low itself excluded
  std::string_view wording;
};

// The enumerator's value is the row index, unchecked, so the rows must keep the order of
// ModelInput.
const InputRange& RangeOf(ModelInput input) {
  static const InputRange kRanges[] = {
      {-1000, 1000, false, "a free energy in kJ/mol from -1000 to 1000"},
      {0, 10000, true, "a temperature in K above 0 up to 10000"},
      {-100, 100, false, "a potential in volts from -100 to 100"},
  };
  return kRanges[static_cast<int>(input)];
}

}  // namespace

std::optional<double> ReadModelInput(std::string_view text, ModelInput input) {
  const InputRange& range = RangeOf(input);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", hence the test for finiteness; stop != end refuses
  // trailing characters, as in "25 K".
  if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
  const bool inRange =
      range.aboveLow ? value > range.low && value <= range.high : value >= range.low && value <= range.high;
  if (!inRange) return std::nullopt;
  return value;
}

std::string ModelInputRefusal(std::string_view name, ModelInput input, std::string_view text) {
  return std::string{name} + " takes " + std::string{RangeOf(input).wording} + ", not \"" + std::string{text} + "\"";
}

// Comparing with RegimeKeyword keeps reading and printing in step. The match is exact, so "None"
// yields nothing.
std::optional<Regime> RegimeNamed(std::string_view keyword) {
  for (const Regime regime : {Regime::kNone, Regime::kMolecule, Regime::kPopulation, Regime::kElectrode}) {
    if (keyword == RegimeKeyword(regime)) return regime;
  }
  return std::nullopt;
}

}  // namespace mvsim::models
