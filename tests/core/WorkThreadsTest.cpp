// SPDX-License-Identifier: GPL-3.0-or-later
// How work is split between threads: a second thread only for long work, and the whole work on the
// calling thread when no second thread can be started.
#include "core/WorkThreads.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/core/TestSupport.h"

namespace mvsim {
namespace {

using testing::AddressSpaceInUse;
using testing::ThreadStackSize;
using testing::WithAddressSpace;

TEST(WorkThreads, OnlyLongWorkGetsASecondThreadAndNeverMoreThanAllowed) {
  // Half the threshold stays on one thread, and exactly the threshold already gets two, so the
  // limit itself counts as long work.
  EXPECT_EQ(WorkThreads(kTwoThreadWorkNs / 2, 2), 1);
  EXPECT_EQ(WorkThreads(kTwoThreadWorkNs, 2), 2);
  // The allowance wins over the length of the work: 1e12 ns with one thread allowed still gives 1.
  EXPECT_EQ(WorkThreads(1e12, 1), 1);
  EXPECT_EQ(WorkThreads(1e12), MachineThreads());
}

TEST(WorkThreads, PartsRunOnTwoThreadsAndPassOnWhatTheSecondThrows) {
  // Each part writes only its own element, so the two threads need no lock. A default id means no
  // thread, so an element left untouched shows that its part never ran.
  std::thread::id ran[2];
  RunParts(2, [&](int part) { ran[part] = std::this_thread::get_id(); });
  EXPECT_EQ(ran[0], std::this_thread::get_id());
  EXPECT_NE(ran[1], std::this_thread::get_id());
  EXPECT_NE(ran[1], std::thread::id{});
  bool firstRan = false;
  EXPECT_THROW(RunParts(2,
                        [&](int part) {
                          if (part == 1) throw std::length_error("second");
                          firstRan = true;
                        }),
               std::length_error);
  EXPECT_TRUE(firstRan);
}

TEST(WorkThreads, WithoutRoomForASecondThreadTheCallingThreadDoesAllTheWork) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  std::thread::id ran[2];
  // Starts as true so that the check below fails if the limited body never runs.
  bool started = true;
  {
    // A 512 MiB stack cannot be mapped when only 64 MiB of address space is left beyond what is in
    // use, so the start fails while small allocations still succeed.
    const ThreadStackSize larger{std::size_t{512} << 20};
    WithAddressSpace(AddressSpaceInUse() + (rlim_t{64} << 20), [&] {
      std::optional<std::thread> helper = TryStartThread([] {});
      started = helper.has_value();
      // Destroying a joinable std::thread ends the process, so an unexpected helper is joined and
      // the test can still report it.
      if (helper) helper->join();
      RunParts(2, [&](int part) { ran[part] = std::this_thread::get_id(); });
    });
  }
  EXPECT_FALSE(started);
  EXPECT_EQ(ran[0], std::this_thread::get_id());
  EXPECT_EQ(ran[1], std::this_thread::get_id());
#endif
}

}  // namespace
}  // namespace mvsim
