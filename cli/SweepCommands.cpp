// SPDX-License-Identifier: GPL-3.0-or-later
// `sweep` and `merge`: the options of a titration sweep, its progress on a terminal, and its file.
#include "cli/SweepCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>

#include "cli/ModelSweep.h"
#include "cli/OptionRanges.h"
#include "cli/Signals.h"
#include "core/Charge.h"
#include "core/NumberText.h"
#include "core/ResourceError.h"
#include "core/ThreadBudget.h"
#include "core/sweep/Sweep.h"
#include "files/FileSystem.h"
#include "files/StandardOutput.h"
#include "files/SweepCsv.h"
#include "files/SweepMerge.h"

namespace mvsim::cli {
namespace {

// Defines the `sweep` and `merge` commands, checks the plain sweep's options and writes the
// resulting CSV. RunSweep first hands sweeps under an energy model to RunModelSweep; otherwise
// ReadSweepRequest gathers the points, jobs, shard and seed, and the sweep runs with a
// ProgressLine that shows progress and passes on stop requests. RunMerge joins shard files
// instead. Both end in Write, which lets a signal end the program at once before the output
// begins.
constexpr std::int32_t kMaxShards = 100000;

// "I/K" with 0 <= I < K.
sweep::Shard ReadShard(const std::string& text) {
  const std::string range =
      "--shard takes I/K, this process's shard I of K shards, 0 <= I < K <= " + std::to_string(kMaxShards) +
      " (e.g. 0/4)";
  sweep::Shard shard;
  const char* end = text.data() + text.size();
  const auto [slash, indexError] = std::from_chars(text.data(), end, shard.index);
  // `slash == end` is tested before `*slash`, so a text such as "3" with nothing after the number
  // is refused without reading past its end.
  if (indexError != std::errc{} || slash == end || *slash != '/') throw UsageError{range + ", not \"" + text + "\""};
  const auto [stop, countError] = std::from_chars(slash + 1, end, shard.count);
  // The count must reach the end of the text. from_chars accepts a minus sign, hence the test for
  // a negative index. With K = 4 the valid shards are 0/4 to 3/4; 4/4 is refused.
  if (countError != std::errc{} || stop != end || shard.count < 1 || shard.count > kMaxShards || shard.index < 0 ||
      shard.index >= shard.count) {
    throw UsageError{range + ", not \"" + text + "\""};
  }
  return shard;
}

// M of every point's series: 0 for the theory alone, or from kMinSamplingPoints to kMaxSamplingPoints.
std::int32_t ReadSweepSamples(const std::optional<std::string>& text) {
  const std::string range =
      "--samples takes 0 (the theory alone) or " + WholeNumberText(kMinSamplingPoints, kMaxSamplingPoints);
  if (!text) throw UsageError{"--samples is missing; " + range};
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // 0 is let through on its own; any other value must lie within the series limits. Text after the
  // number, as in "100x", is refused too.
  if (text->empty() || error != std::errc{} || stop != end ||
      (value != 0 && (value < kMinSamplingPoints || value > kMaxSamplingPoints))) {
    throw UsageError{range + ", not \"" + *text + "\""};
  }
  return value;
}

// Either the list or the three range options, never both.
std::vector<std::string> ReadPoints(const SweepOptions& options) {
  // Any one of the three options counts as a range, so a list with only --steps beside it is
  // refused, and a range with a missing part gets the message for that part below.
  const bool range = options.electronsFrom || options.electronsTo || options.steps;
  const std::optional<std::string>& list = options.parameters.electrons;
  if (list && range) {
    throw UsageError{
        "--electrons takes the list of points; give it or --electrons-from, --electrons-to and --steps, "
        "not both"};
  }
  if (list) return sweep::PointsFromList(*list);
  if (!range) {
    throw UsageError{
        "the points are missing; give --electrons-from A --electrons-to Z --steps n, or --electrons "
        "with a comma-separated list such as 0,1.5,3"};
  }
  if (!options.electronsFrom) throw UsageError{"--electrons-from is missing; it takes the first TN_Rad, e.g. 0"};
  if (!options.electronsTo) throw UsageError{"--electrons-to is missing; it takes the last TN_Rad, e.g. 4"};
  const std::int32_t steps = ReadCount(options.steps, "--steps", sweep::kMinSteps, sweep::kMaxSteps);
  // Ends far apart enough that the distance between them is no number at all.
  if (!std::isfinite(ParseReal(*options.electronsTo) - ParseReal(*options.electronsFrom))) {
    throw UsageError{"--electrons-from " + *options.electronsFrom + " and --electrons-to " + *options.electronsTo +
                     " are too far apart: the span between them overflows"};
  }
  return sweep::PointsBetween(*options.electronsFrom, *options.electronsTo, steps);
}

// Rounds to the nearest second before choosing the form, so 59.6 gives "1 min 00 s" and not "60
// s". From an hour on the seconds are dropped: 3725 gives "1 h 02 min".
std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

// The sweep's progress on one line of a terminal, rewritten at most five times a second once the
// sweep has run for a second: points done of all, the run of every running point, and the time left.
class ProgressLine : public ActionMonitor {
 public:
  // `points` is kept as a reference, so the list must outlive this object; in RunSweep it belongs
  // to the request.
  ProgressLine(bool show, const std::vector<std::string>& points)
      : show_{show}, points_{points}, started_{std::chrono::steady_clock::now()} {}
  // Clears the line also when an exception leaves the sweep: the object lives inside RunSweep's
  // try block, so it is destroyed before a handler prints its message.
  ~ProgressLine() override { Erase(); }

  // SIGINT or SIGTERM: no further point starts and the running ones stop at their next check.
  bool StopRequested() override { return StopSignal() != 0; }

  void Report(const ActionProgress& progress) override {
    const auto now = std::chrono::steady_clock::now();
    // Reports that come too early are dropped, not queued; the next one that passes shows the
    // state of its own moment.
    if (!show_ || now - started_ < std::chrono::seconds{1} || now - shown_ < std::chrono::milliseconds{200}) return;
    shown_ = now;
    std::string line = "points " + std::to_string(progress.partsDone) + " of " + std::to_string(progress.parts);
    // Names at most four running points and counts the others, so with six running the line ends
    // its list with "and 2 more".
    constexpr std::size_t kListed = 4;
    for (std::size_t i = 0; i < progress.running.size() && i < kListed; ++i) {
      const auto& running = progress.running[i];
      line += i == 0 ? "; TN_Rad " : ", ";
      line += points_[running.point];
      line +=
          running.runs == 0 ? " starting" : " run " + std::to_string(running.run) + "/" + std::to_string(running.runs);
    }
    if (progress.running.size() > kListed)
      line += " and " + std::to_string(progress.running.size() - kListed) + " more";
    const double share = progress.Share();
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Assumes the rest goes at the pace so far: 30 s for a share of 0.25 leave 30 * 0.75 / 0.25 =
    // 90 s, shown as "1 min 30 s". Up to a share of 0.001 no estimate is made, which also keeps a
    // share of 0 out of the division.
    line += share > 0.001 ? "; about " + Duration(elapsed * (1 - share) / share) + " left" : "; time left unknown";
    const std::size_t length = line.size();
    // The carriage return only moves the cursor back, so a shorter line is padded to cover the old
    // one: 40 characters after 50 get 10 blanks. `width_` keeps the length without the padding, as
    // the blanks need no erasing later.
    if (line.size() < width_) line.append(width_ - line.size(), ' ');
    width_ = length;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
  }

 private:
  void Erase() {
    // A width of 0 means that no line was ever shown, so a hidden or short sweep writes nothing to
    // standard error here.
    if (width_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
  }

  bool show_;
  const std::vector<std::string>& points_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point shown_{};
  std::size_t width_{0};
};

// Standard output, a descriptor or the file, atomically; a failure throws IoError (status 4).
int Write(const std::string& output, const std::string& content) {
  // Must come before the write: a signal already received ends the program here with the output
  // untouched, and a later one no longer waits for a check.
  EndAtOnceOnSignal();
  files::WriteOutput(output, content);
  return 0;
}

// The shard file that `output` names too, through links or hard links, if there is one.
std::optional<std::string> InputNamedBy(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat written {};
  // Standard output and descriptors are not compared, and an output that does not exist yet cannot
  // be one of the inputs.
  if (output == "-" || files::DescriptorNamed(output) || ::stat(output.c_str(), &written) != 0) return std::nullopt;
  for (const std::string& input : inputs) {
    struct stat read {};
    // Device and inode number together identify a file, whatever path leads to it, and stat
    // follows symbolic links. An input that stat cannot reach is passed over.
    if (::stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev && read.st_ino == written.st_ino) {
      return input;
    }
  }
  return std::nullopt;
}

}  // namespace

// The options are bound by reference to `options`, which must live until parsing is done. Both
// commands bind --output to the same field. The returned pointers let the caller tell which
// command was given.
SweepCommands AddSweepCommands(CLI::App& app, SweepOptions& options) {
  RawOptions& raw = options.parameters;
  auto* sweep = app.add_subcommand("sweep", "a titration sweep: one series per TN_Rad point beside the theory, as CSV");
  sweep->footer(
      "Every point is one series from a fresh start, the same as `series` with that TN_Rad, so the\n"
      "output does not depend on --jobs or on the shards. Examples:\n"
      "  mvsim-batch sweep --molecules 10000 --branches 2 --units 2 --samples 100 \\\n"
      "    --electrons-from 0 --electrons-to 4 --steps 41 --output sweep.csv\n"
      "  mvsim-batch sweep ... --samples 0   (the exact curves alone, without a single draw)\n"
      "  mvsim-batch sweep ... --shard 0/2 --output part0.csv   (and 1/2 into part1.csv)\n"
      "  mvsim-batch merge part0.csv part1.csv --output sweep.csv");
  sweep->add_option("--molecules", raw.molecules,
                    "molecules used in the simulation (" + RangeText(kMinMolecules, kMaxMolecules) + ")");
  sweep->add_option("--branches", raw.branches,
                    "branches per molecule (" + RangeText(kMinBranches, kMaxBranches) + ")");
  sweep->add_option("--units", raw.units, "viologen units per branch (" + RangeText(kMinUnits, kMaxUnits) + ")");
  sweep->add_option("--samples", raw.samples,
                    "sampling points of every point's series (" + RangeText(kMinSamplingPoints, kMaxSamplingPoints) +
                        "), or 0 for the theory alone");
  sweep->add_option("--electrons-from", options.electronsFrom, "the first TN_Rad of the sweep, e.g. 0");
  sweep->add_option("--electrons-to", options.electronsTo, "the last TN_Rad of the sweep, e.g. 4");
  sweep->add_option(
      "--steps", options.steps,
      "points from the first to the last, both included (" + RangeText(sweep::kMinSteps, sweep::kMaxSteps) + ")");
  sweep->add_option("--electrons", raw.electrons,
                    "instead of the three above: TN_Rad texts used as typed, e.g. 0,1.5,3");
  sweep->add_option(
      "--jobs", options.jobs,
      "points run at the same time (" + RangeText(1, kMaxJobs) + "; never more than the cores available, the default)");
  sweep->add_option("--shard", options.shard,
                    "I/K: only points I, I + K, I + 2K, ... (from 0), as a shard file for merge");
  sweep->add_option("--output", raw.output,
                    "the CSV file, replaced only when complete; - or absent for standard output");
  AddRandomOptions(*sweep, raw);
  sweep->add_flag("--quiet", raw.quiet, "never show progress");
  // An energy model's sweep (cli/ModelSweep.h), also over the electrode's potential.
  AddModelOptions(*sweep, raw);
  sweep->add_option("--potential-from", options.potentialFrom, "with --equilibrium electrode: the first potential, V");
  sweep->add_option("--potential-to", options.potentialTo, "with --equilibrium electrode: the last potential, V");

  auto* merge =
      app.add_subcommand("merge", "joins the shard files of a sweep into the file the unsharded sweep writes");
  merge->add_option("files", options.files, "the shard files, in any order")->required();
  merge->add_option("--output", raw.output,
                    "the CSV file, replaced only when complete; - or absent for standard output");
  return {sweep, merge};
}

bool ForcesUnfaithfulSource(const sweep::SweepRequest& request) {
  // A theory-only sweep draws nothing.
  if (request.source != random::RandomSourceChoice::kClassic || request.samples == 0) return false;
  // The first unfaithful point settles the answer, as one warning covers the whole sweep. All
  // points are looked at, also when this process runs only one shard.
  for (const std::string& point : request.points) {
    SimulationParameters parameters = ParametersFor(request.shape, point);
    parameters.source = request.source;
    try {
      if (ForcedClassicSourceIsUnfaithful(parameters, Charge::Read(point, request.shape))) return true;
    } catch (const ConversionError&) {
      // A text that is not a number ends the check without a warning; this function only decides
      // on the warning and reports no error itself.
      return false;
    }
  }
  return false;
}

// The first bad option in this order is the one reported. Without --jobs the number of available
// cores is used, and without --shard the request keeps its default shard.
sweep::SweepRequest ReadSweepRequest(const SweepOptions& options) {
  const RawOptions& raw = options.parameters;
  sweep::SweepRequest request;
  request.shape = ReadShape(raw);
  request.samples = ReadSweepSamples(raw.samples);
  request.points = ReadPoints(options);
  request.jobs =
      options.jobs ? ReadCount(options.jobs, "--jobs", 1, kMaxJobs) : AvailableCores();  // core/ThreadBudget.h
  if (options.shard) request.shard = ReadShard(*options.shard);
  request.source = ReadRandomSourceChoice(raw);
  request.seed = ReadSeed(raw);
  return request;
}

int RunSweep(const SweepOptions& options) {
  // Must come before ReadSweepRequest, which insists on TN_Rad points and would refuse a sweep
  // over the electrode's potential.
  if (AsksForModelSweep(options)) return RunModelSweep(options);
  const RawOptions& raw = options.parameters;
  const sweep::SweepRequest request = ReadSweepRequest(options);
  // One warning for a sweep that forces the classic source on points where it is not faithful.
  if (ForcesUnfaithfulSource(request)) WarnClassicSourceUnfaithful();
  // A file that could not be written is found now, not after a long sweep.
  files::CheckOutput(raw.output);

  std::vector<sweep::PointResult> results;
  try {
    // The monitor is made even when nothing is shown, since it also carries the stop request to
    // the sweep.
    ProgressLine progress{!raw.quiet && ::isatty(STDERR_FILENO) == 1, request.points};
    results = sweep::RunSweep(request, progress);
  } catch (const sweep::PointRefused& refused) {
    std::cerr << "mvsim-batch: " << refused.what() << '\n';
    return kExitRefused;
  } catch (const ResourceError& error) {
    // Every job holds its own point's tables: fewer jobs need less memory.
    throw ResourceError(std::string{error.what()} + kFewerJobs);
  } catch (const std::bad_alloc&) {
    throw ResourceError(std::string{kNotEnoughMemory} + kFewerJobs);
  }
  // A shard is written in the form that `merge` reads back, a sweep without --shard as the
  // finished CSV.
  return Write(raw.output,
               options.shard ? files::FormatSweepShard(results, request) : files::FormatSweep(results, request));
}

int RunMerge(const SweepOptions& options) {
  // Nothing to stop at a check: a signal ends the merge at once, also while a FIFO waits for a writer.
  EndAtOnceOnSignal();
  const std::string& output = options.parameters.output;
  // Checked before the files are read, so a shard is not replaced by the merged sweep when the
  // output names it by another path or link.
  if (const auto input = InputNamedBy(output, options.files)) {
    std::cerr << "mvsim-batch: the output \"" << output << "\" is the shard file \"" << *input
              << "\"; name another file for the merged sweep\n";
    return kExitUsage;
  }
  std::string merged;
  try {
    merged = files::MergeShardFiles(options.files);
  } catch (const files::IoError& error) {
    std::cerr << "mvsim-batch: " << error.what() << '\n';
    return kExitUsage;
  } catch (const files::MergeRefused& refused) {
    std::cerr << "mvsim-batch: " << refused.what() << '\n';
    return kExitUsage;
  }
  return Write(output, merged);
}

}  // namespace mvsim::cli
