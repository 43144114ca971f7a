// TEMPORARY: inversion from the mode outward (exact, O(sigma)).
#include "core/random/Hypergeometric.h"
#include <cmath>
#include <algorithm>
namespace mvsim::random {
namespace { long double LogChoose(long double n, long double k){ return lgammal(n+1)-lgammal(k+1)-lgammal(n-k+1);} }
std::int64_t DrawHypergeometric(PhiloxStream& stream, std::int64_t N, std::int64_t K, std::int64_t n) {
  const std::int64_t lo = std::max<std::int64_t>(0, n - (N - K)), hi = std::min(n, K);
  if (lo == hi) return lo;
  std::int64_t mode = static_cast<std::int64_t>(std::floor((long double)(n + 1) * (K + 1) / (N + 2)));
  mode = std::clamp(mode, lo, hi);
  auto logp = [&](std::int64_t k){ return LogChoose(K,k)+LogChoose(N-K,n-k)-LogChoose(N,n); };
  long double u = stream.NextOpenDouble();
  const long double pm = expl(logp(mode));
  u -= pm; if (u <= 0) return mode;
  long double pl = pm, pu = pm; std::int64_t l = mode, h = mode;
  for (;;) {
    if (h < hi) { pu *= (long double)(K - h) * (n - h) / ((long double)(h + 1) * (N - K - n + h + 1)); ++h; u -= pu; if (u <= 0) return h; }
    if (l > lo) { pl *= (long double)l * (N - K - n + l) / ((long double)(K - l + 1) * (n - l + 1)); --l; u -= pl; if (u <= 0) return l; }
    if (h >= hi && l <= lo) return mode;
  }
}
}
