// SPDX-License-Identifier: GPL-3.0-or-later
// The ranges of the energy model's inputs, which the command line and the speciation window share:
// both ends where they belong, texts that are not plain decimal numbers, and the words of a refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/models/ModelInputs.h"

namespace mvsim::models {
namespace {

struct InputCase {
  const char* text;
  ModelInput input;
  std::optional<double> value;  // absent: refused
};

TEST(ModelInputs, AcceptTheirRangeAndRefuseEverythingElse) {
  constexpr double kNone = -12345;  // a marker: the case is refused
  const InputCase cases[] = {
      {"-1000", ModelInput::kEnergy, -1000},
      {"1000", ModelInput::kEnergy, 1000},
      {"1000.0000001", ModelInput::kEnergy, std::nullopt},
      {"-1e3", ModelInput::kEnergy, -1000},
      {"10", ModelInput::kEnergy, 10},
      {"0", ModelInput::kTemperature, std::nullopt},  // above 0 K only
      {"1e-300", ModelInput::kTemperature, 1e-300},
      {"10000", ModelInput::kTemperature, 10000},
      {"10000.001", ModelInput::kTemperature, std::nullopt},
      {"-100", ModelInput::kPotential, -100},
      {"100", ModelInput::kPotential, 100},
      {"-0.45", ModelInput::kPotential, -0.45},
      {"1e400", ModelInput::kPotential, std::nullopt},
      {"nan", ModelInput::kPotential, std::nullopt},
      {"inf", ModelInput::kEnergy, std::nullopt},
      {"", ModelInput::kEnergy, std::nullopt},
      {" 5", ModelInput::kEnergy, std::nullopt},
      {"5 ", ModelInput::kEnergy, std::nullopt},
      {"0,1", ModelInput::kPotential, std::nullopt},
      {"+5", ModelInput::kEnergy, std::nullopt},
      {"0x10", ModelInput::kEnergy, std::nullopt},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadModelInput(c.text, c.input).value_or(kNone), c.value.value_or(kNone));
  }
}

TEST(ModelInputs, RefusalNamesTheInputItsRangeAndTheText) {
  EXPECT_EQ(ModelInputRefusal("--pairing-energy", ModelInput::kEnergy, "2000"),
            "--pairing-energy takes a free energy in kJ/mol from -1000 to 1000, not \"2000\"");
  EXPECT_EQ(ModelInputRefusal("Temperature T", ModelInput::kTemperature, "warm"),
            "Temperature T takes a temperature in K above 0 up to 10000, not \"warm\"");
  EXPECT_EQ(ModelInputRefusal("Potential E to", ModelInput::kPotential, "1e400"),
            "Potential E to takes a potential in volts from -100 to 100, not \"1e400\"");
}

TEST(ModelInputs, RegimesByTheirKeywords) {
  for (const Regime regime : {Regime::kNone, Regime::kMolecule, Regime::kPopulation, Regime::kElectrode}) {
    EXPECT_EQ(RegimeNamed(RegimeKeyword(regime)), regime);
  }
  EXPECT_EQ(RegimeNamed("Electrode"), std::nullopt);
  EXPECT_EQ(RegimeNamed(""), std::nullopt);
}

}  // namespace
}  // namespace mvsim::models
