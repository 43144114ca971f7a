// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a check that stops the run with the broken rule and the input's
// bytes, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace mvsim::fuzz {

[[noreturn]] inline void Broken(const char* rule, std::string_view detail) {
  std::fprintf(stderr, "broken rule: %s\n  detail: %.*s\n", rule, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Check(bool holds, const char* rule, std::string_view detail = {}) {
  if (!holds) Broken(rule, detail);
}

}  // namespace mvsim::fuzz
