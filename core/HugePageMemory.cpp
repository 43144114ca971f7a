// SPDX-License-Identifier: GPL-3.0-or-later
// Huge-page aligned mappings: map a huge page more than asked for, then trim both ends.
#include "core/HugePageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace mvsim {

HugePageMemory::HugePageMemory(std::size_t bytes) : bytes_{bytes} {
  // Zero bytes map nothing, since mmap rejects a zero length; data_ stays null and the destructor
  // skips it.
  if (bytes == 0) return;
  const std::size_t reserved = bytes + kHugePageBytes;
  void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc{};
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // Rounds up to the next 2 MiB boundary: 0x300000 becomes 0x400000. This skips less than one huge
  // page, so the extra one reserved leaves room for all the bytes.
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + reserved;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  data_ = reinterpret_cast<void*>(aligned);
  // Rounds down, so 5 MiB advises 4 MiB and a size below 2 MiB none.
  const std::size_t wholePages = bytes / kHugePageBytes * kHugePageBytes;
  if (wholePages != 0) ::madvise(data_, wholePages, MADV_HUGEPAGE);  // only advice
}

HugePageMemory::~HugePageMemory() {
  if (data_ != nullptr) ::munmap(data_, bytes_);
}

// The emptied source unmaps nothing when destroyed.
HugePageMemory::HugePageMemory(HugePageMemory&& other) noexcept
    : data_{std::exchange(other.data_, nullptr)}, bytes_{std::exchange(other.bytes_, 0)} {}

// The swap hands this object's old mapping to other, whose destructor unmaps it.
HugePageMemory& HugePageMemory::operator=(HugePageMemory&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(bytes_, other.bytes_);
  return *this;
}

}  // namespace mvsim
