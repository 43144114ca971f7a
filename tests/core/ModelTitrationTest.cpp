// SPDX-License-Identifier: GPL-3.0-or-later
// The titration under an energy model, as the speciation window draws it: each point's TN_Rad is read
// once as a charge, whose K its runs take, and a charge or a model text the program refuses comes
// back in the words the window shows.
#include "core/sweep/ModelTitration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Charge.h"
#include "core/models/ModelInputs.h"

namespace mvsim::sweep {
namespace {

TitrationSettings Settings(std::int32_t molecules, const char* from, const char* to, std::int32_t steps) {
  TitrationSettings settings;
  settings.shape.molecules = molecules;
  settings.shape.branches = 2;
  settings.shape.units = 2;
  settings.from = from;
  settings.to = to;
  settings.steps = steps;
  settings.samples = 0;
  settings.model = {models::Regime::kMolecule, "10", "0", "298.15", "", "", ""};
  return settings;
}

TEST(ModelTitrationTest, EachPointTakesTheKOfItsCharge) {
  // 128 molecules at 2.5 / 128 and 3.5 / 128 (both exact in binary) are ties: K rounds them to even,
  // 2 and 4.
  ActionMonitor monitor;
  const TitrationOrRefusal theory = ModelTheoryOfTitration(Settings(128, "0.01953125", "0.02734375", 2), monitor);
  ASSERT_TRUE(theory.result) << theory.refusal;
  const std::vector<TitrationPoint>& points = theory.result->points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].electrons, "0.01953125");
  EXPECT_EQ(points[0].model->reduced, 2);
  EXPECT_EQ(points[0].model->electronsPerMolecule, 2.0 / 128);
  EXPECT_EQ(points[1].electrons, "0.02734375");
  EXPECT_EQ(points[1].model->reduced, 4);
  EXPECT_EQ(points[1].model->electronsPerMolecule, 4.0 / 128);
}

TEST(ModelTitrationTest, RefusesInTheWindowsWords) {
  struct Case {
    TitrationSettings settings;
    std::string refusal;
  };
  TitrationSettings hot = Settings(1000, "0", "4", 5);
  hot.model.pairing = "2000";
  const Case cases[] = {
      {Settings(1000, "0", "5", 6), std::string{"TN_Rad 5: "} + kRefusalAboveTotal},
      {Settings(1000, "-1", "1", 3), std::string{"TN_Rad -1: "} + kRefusalNegative},
      {hot, models::ModelInputRefusal(kPairingName, models::ModelInput::kEnergy, "2000")},
  };
  for (const Case& c : cases) {
    ActionMonitor monitor;
    const TitrationOrRefusal theory = ModelTheoryOfTitration(c.settings, monitor);
    EXPECT_FALSE(theory.result);
    EXPECT_EQ(theory.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace mvsim::sweep
