// TEMPORARY local stand-in until the sampler lands.
#pragma once
#include <cstdint>
#include "core/random/PhiloxStream.h"
namespace mvsim::random {
std::int64_t DrawHypergeometric(PhiloxStream& stream, std::int64_t population, std::int64_t successes, std::int64_t draws);
}
