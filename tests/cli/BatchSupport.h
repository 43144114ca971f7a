// SPDX-License-Identifier: GPL-3.0-or-later
// Runs mvsim-batch as a user does, for the command line's tests: its exit status and both streams.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace mvsim::testing {

struct Outcome {
  int status{-1};
  std::string out;
  std::string err;
};

// Runs mvsim-batch with the given arguments (a shell word list), capturing both streams.
inline Outcome RunBatch(const std::string& arguments) {
  const auto errFile = std::filesystem::temp_directory_path() / ("mvsim-batch-err-" + std::to_string(::getpid()));
  const std::string command = std::string{MVSIM_BATCH} + " " + arguments + " 2>" + errFile.string();
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) outcome.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile, std::ios::binary);
  std::ostringstream text;
  text << err.rdbuf();
  outcome.err = text.str();
  std::filesystem::remove(errFile);
  return outcome;
}

// The fields of one line, split at `separator`.
inline std::vector<std::string> SplitFields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at = line.find(separator); at != std::string::npos; at = line.find(separator, start)) {
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// A command line that must fail: its exit status and a part of the one line on standard error.
struct FailureCase {
  const char* name;
  const char* arguments;
  int status;
  const char* message;
};

// Runs every case: the status, nothing on standard output, the message as one line on standard
// error.
template <typename Cases>
void ExpectFailures(const Cases& cases) {
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = RunBatch(row.arguments);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
  }
}

// Starts mvsim-batch with `arguments` (no shell); `prepare` runs in the child first, to set its
// descriptors, environment or limits.
inline pid_t StartBatch(const std::vector<std::string>& arguments, const std::function<void()>& prepare = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (prepare) prepare();
    std::vector<char*> argv{const_cast<char*>(MVSIM_BATCH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(MVSIM_BATCH, argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits up to ten seconds for `ready`, checking every 5 ms; the bound only ends a test whose
// program never gets there.
inline bool WaitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 2000; ++i) {
    if (ready()) return true;
    ::usleep(5000);
  }
  return false;
}

// Whether the process waits in the system call `number` (SYS_write, SYS_openat, ...), as
// /proc/PID/syscall shows it.
inline bool BlockedIn(pid_t pid, long number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long current = -1;
  return static_cast<bool>(in >> current) && current == number;
}

// The wait status of `child` once it ended; a child still running after ten seconds is killed
// first, so that a program that ignores what should end it fails the test instead of stopping it.
inline int WaitForEnd(pid_t child) {
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  return status;
}

}  // namespace mvsim::testing
