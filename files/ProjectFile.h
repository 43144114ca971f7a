// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's project file: everything its titration picture depends on, in one JSON
// file a user can keep beside the measurements and open again later, on another machine too.
//
//   {
//     "format": "mvsim-project",
//     "version": 1,
//     "titration": {"molecules": 1000, "branches": 2, "units": 2, "from": "0", "to": "4", "steps": 41,
//                   "samples": 0},
//     "model": {"regime": "molecule", "pairing_energy": "0", "interaction_energy": "0",
//               "temperature": "298.15"},
//     "view": {"quantity": "sites_by_kind", "class": 1},
//     "datasets": [{"path": "epr.csv", "x": [...], "y": [...], "u": [...]}],
//     "fit": {"parameters": [{"name": "pairing_energy", "free": true, "start": 0}, ...],
//             "result": {...}, "curve": {"x": [...], "y": [...]}}
//   }
//
// The texts a user typed (the TN_Rad range, the model's numbers) are kept as texts, written with
// "." whatever the user's decimal separator; every other number is written so that it reads back to
// the same double. A dataset keeps its points, which are what is read back, and the file they came
// from, relative to the project's folder where it can be, so that a project moved with its data
// still names them.
//
// A file is read whole or refused: ProjectFileError names the file and the reason, for a file that
// is not JSON, a JSON that is not an mvsim project, another version than this program writes, a
// field missing or of the wrong type, a value the window's own fields would refuse (N, B, V, the
// steps, M, the TN_Rad range, the model's numbers), a quantity or class the molecule does not have,
// or a dataset the import of measured data would refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Shape.h"
#include "core/fit/Fit.h"
#include "core/models/ModelLaws.h"
#include "core/theory/Quantities.h"

namespace mvsim::files {

inline constexpr std::string_view kProjectFormat = "mvsim-project";
inline constexpr std::int64_t kProjectVersion = 1;

class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The titration asked for: N, B, V, the TN_Rad range as typed (empty at an electrode, whose
// potential is the x axis), the points and the Monte Carlo runs per point (0: the theory only).
struct ProjectTitration {
  Shape shape{10000, 2, 2};
  std::string from;
  std::string to;
  std::int32_t steps{41};
  std::int32_t samples{3};
  bool operator==(const ProjectTitration&) const = default;
};

// The energy model as typed; only the texts the regime uses are written and read, the others empty.
struct ProjectModel {
  models::Regime regime{models::Regime::kNone};
  std::string pairing;          // P, kJ/mol
  std::string interaction;      // J, kJ/mol
  std::string temperature;      // T, K
  std::string formalPotential;  // E0, volts: at an electrode only
  std::string potentialFrom;    // the electrode's potential E of the first and last point, volts
  std::string potentialTo;
  bool operator==(const ProjectModel&) const = default;
};

// The quantity the chart shows, and its class (none for every class, and for the two means).
struct ProjectView {
  theory::Quantity quantity{theory::Quantity::kMoleculesByRadicals};
  std::optional<std::int32_t> classNumber;
  bool operator==(const ProjectView&) const = default;
};

struct ProjectDataset {
  // The file the points came from: absolute in memory; written relative to the project's folder
  // where it can be, and made absolute again against it when read.
  std::string path;
  fit::MeasuredData data;
};

// One parameter of the fit panel: free or fixed, with its start or fixed value.
struct ProjectFitParameter {
  fit::Parameter parameter{fit::Parameter::kPairingEnergy};
  bool free{false};
  double start{0};
  bool operator==(const ProjectFitParameter&) const = default;
};

// The last fit: what it was asked, what it found, and its fitted curve as drawn.
struct ProjectFit {
  std::vector<ProjectFitParameter> parameters;
  fit::FitResult result;
  std::vector<double> curveX;
  std::vector<double> curveY;
};

struct Project {
  ProjectTitration titration;
  ProjectModel model;
  ProjectView view;
  std::vector<ProjectDataset> datasets;
  std::optional<ProjectFit> fit;
};

// The file's text, the datasets' paths written relative to `folder` (the project file's folder,
// absolute) where they can be. The same project gives the same bytes.
std::string ProjectText(const Project& project, const std::string& folder);

// A project from a file's text; `name` labels the messages, `folder` is the file's folder, against
// which relative dataset paths are made absolute. Throws ProjectFileError.
Project ReadProject(std::string_view text, const std::string& name, const std::string& folder);

// The same from and to files: written through ReplaceFile (the old file stays until the new one is
// complete); IoError when the file cannot be read or written.
Project ReadProjectFile(const std::string& path);
void WriteProjectFile(const Project& project, const std::string& path);

}  // namespace mvsim::files
