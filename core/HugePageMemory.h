// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the large tables that are read and written all over (the site table's value bits): in
// huge pages where the system gives them, so that a few address-cache entries cover megabytes instead
// of a few pages each.
#pragma once

#include <cstddef>

namespace mvsim {

// A huge page on x86-64.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` of memory, zero-filled by the system, starting on a huge-page boundary; the system is
// asked to back its whole huge pages with huge pages (only asked: small pages work the same).
// Mapped when made, unmapped when destroyed. Throws std::bad_alloc when the memory cannot be had.
class HugePageMemory {
 public:
  HugePageMemory() = default;
  explicit HugePageMemory(std::size_t bytes);
  ~HugePageMemory();
  HugePageMemory(HugePageMemory&& other) noexcept;
  HugePageMemory& operator=(HugePageMemory&& other) noexcept;
  HugePageMemory(const HugePageMemory&) = delete;
  HugePageMemory& operator=(const HugePageMemory&) = delete;

  void* Data() const { return data_; }

 private:
  void* data_{nullptr};
  std::size_t bytes_{0};
};

}  // namespace mvsim
