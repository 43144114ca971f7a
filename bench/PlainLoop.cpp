// SPDX-License-Identifier: GPL-3.0-or-later
// The plain loop that the engine's speed is measured against: the reduction written the simplest way
// from the rules, one pair of draws at a time into a table of one byte a site, then the counts of the
// analysis. It shares no code with the program, so a comparison measures the program from outside.
//
// The random source: a 32-bit state that starts at 0 and becomes state x 134775813 + 1 before every
// draw; a draw below n is the upper 32 bits of the state times n. Each pair draws a column from
// V x B + 1 and then a row from N + 1; column 0, row 0 and a site already reduced are drawn again.
//
// Usage: mvsim_plain_loop N B V TN_Rad. Prints the molecules with k reduced sites for k = 0 .. V x B,
// then the non-reduced sites, the monoradicals and the sites in diradicals, one number a line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s N B V TN_Rad\n", argv[0]);
    return 2;
  }
  const std::uint32_t molecules = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::uint32_t branches = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const std::uint32_t units = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const long double electrons = std::strtold(argv[4], nullptr);
  const std::uint32_t sites = branches * units;
  const auto target = static_cast<std::int64_t>(std::nearbyintl(electrons * molecules));
  if (target < 0 || target > std::int64_t{molecules} * sites) {
    std::fprintf(stderr, "TN_Rad out of range\n");
    return 2;
  }

  std::vector<std::uint8_t> reduced(static_cast<std::size_t>(molecules) * sites, 0);
  std::uint32_t state = 0;
  const auto draw = [&state](std::uint32_t n) {
    state = state * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
  };
  // A whole cycle of the source is 2^31 pairs; past that the target is out of its reach.
  std::int64_t placed = 0;
  for (std::uint64_t pair = 0; placed < target; ++pair) {
    if (pair == (std::uint64_t{1} << 31)) {
      std::fprintf(stderr, "the random source does not reach the target\n");
      return 3;
    }
    const std::uint32_t column = draw(sites + 1);
    const std::uint32_t row = draw(molecules + 1);
    if (column == 0 || row == 0) continue;
    std::uint8_t& site = reduced[static_cast<std::size_t>(row - 1) * sites + (column - 1)];
    if (site != 0) continue;
    site = 1;
    ++placed;
  }

  std::vector<std::int64_t> bySites(sites + 1, 0);
  std::int64_t nonReduced = 0;
  std::int64_t monoradicals = 0;
  std::int64_t diradicalSites = 0;
  for (std::uint32_t m = 0; m < molecules; ++m) {
    std::uint32_t inMolecule = 0;
    for (std::uint32_t b = 0; b < branches; ++b) {
      std::uint32_t inBranch = 0;
      for (std::uint32_t u = 0; u < units; ++u)
        inBranch += reduced[static_cast<std::size_t>(m) * sites + b * units + u];
      inMolecule += inBranch;
      nonReduced += units - inBranch;
      monoradicals += inBranch % 2;
      diradicalSites += 2 * (inBranch / 2);
    }
    ++bySites[inMolecule];
  }
  for (const std::int64_t count : bySites) std::printf("%lld\n", static_cast<long long>(count));
  std::printf("%lld\n%lld\n%lld\n", static_cast<long long>(nonReduced), static_cast<long long>(monoradicals),
              static_cast<long long>(diradicalSites));
  return 0;
}
