// SPDX-License-Identifier: GPL-3.0-or-later
// The report of a Monte Carlo series and the "dirinfo" memory of the last save folder.
#include "files/Report.h"

#include <optional>

#include "core/NumberText.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"

namespace mvsim::files {
namespace {

constexpr const char* kLineEnd = "\r\n";

void AppendTable(std::string& out, const CellTable& table) {
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    for (std::int32_t c = 0; c < table.ColCount(); ++c) {
      if (c > 0) out += '\t';
      out += table.Cell(c, r);
    }
    out += kLineEnd;
  }
}

void AppendEmptyLines(std::string& out) {
  for (int i = 0; i < 3; ++i) out += kLineEnd;
}

// Blanks and control characters (codes 32 and below) at either end are not part of the folder.
std::string TrimControls(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string{text.substr(begin, end - begin)};
}

}  // namespace

std::optional<std::string> RememberedFolderIn(std::string_view bytes) {
  const std::optional<std::string> line = FirstLineOf(bytes, kLongestDirectoryLine);
  if (!line) return std::nullopt;
  return TrimControls(*line);
}

std::optional<std::string> ReadRememberedFolder(const std::string& path) {
  const std::optional<std::string> line = ReadFirstLine(path, kLongestDirectoryLine);
  if (!line) return std::nullopt;
  return TrimControls(*line);
}

void LoadSavedDirectory(SimulationState& state) {
  state.StartDirectory = CurrentDirectory();
  if (state.StartDirectory.empty()) return;
  // A file that cannot be read, or names a folder that is gone, leaves the start folder current.
  const std::optional<std::string> folder = ReadRememberedFolder(JoinPath(state.StartDirectory, kDirectoryFileName));
  if (!folder) return;
  state.SavedDirectory = *folder;
  ChangeDirectory(state.SavedDirectory);
}

std::string FormatReport(const SimulationState& state, const SimulationParameters& fallback) {
  // The header describes the series in the tables, whatever the main window shows by now.
  const SimulationParameters& p = state.seriesParameters ? *state.seriesParameters : fallback;
  std::string out;
  out += "No. of molecules used in simulation = " + FormatInteger(p.shape.molecules) + kLineEnd;
  out += "No. of branches at the molecule =  " + FormatInteger(p.shape.branches) + kLineEnd;
  out += "No. of viologen units per each branch = " + FormatInteger(p.shape.units) + kLineEnd;
  out += "The net number of reduced site per molecule = " + p.TN_Rad + kLineEnd;
  out += "The sampling number of Monte Carlo Simulation = " + FormatInteger(p.SamplingPoints) + kLineEnd;
  // Reports of the classic source keep the original program's bytes; the Philox source says so.
  if (state.seriesSource == random::RandomSourceKind::kPhilox) {
    out += "The random source of Monte Carlo Simulation = " +
           random::RandomSourceCaption(random::RandomSourceKind::kPhilox, state.philox.seed) + kLineEnd;
  }
  AppendEmptyLines(out);
  AppendTable(out, state.RunTable);
  AppendEmptyLines(out);
  AppendTable(out, state.StatisticsTable);
  AppendEmptyLines(out);
  return out;
}

void SaveResults(SimulationState& state, const std::string& fileName, const SimulationParameters& parameters) {
  const std::string reportPath =
      fileName.empty() || fileName.front() == '/' ? fileName : JoinPath(CurrentDirectory(), fileName);
  ReplaceFile(reportPath, FormatReport(state, parameters));

  // Only a folder a report was saved into is remembered. The memory is a convenience: when it
  // cannot be written the report is saved all the same, and the failure is reported afterwards.
  state.SavedDirectory = FolderOf(reportPath);
  ChangeDirectory(state.SavedDirectory);
  if (!state.StartDirectory.empty()) {
    ReplaceFile(JoinPath(state.StartDirectory, kDirectoryFileName), state.SavedDirectory + kLineEnd,
                FifoReader::kMustBePresent);
  }
}

}  // namespace mvsim::files
