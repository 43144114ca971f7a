// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: the exact writing and reading rules for every number in the tables and the report.
#include "core/NumberText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

namespace mvsim {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the number texts need the 80-bit extended format (64-bit significand)");

namespace {

std::atomic<char> g_decimal_separator{'.'};

std::string ConversionMessage(ConversionError::Kind kind, const std::string& text) {
  return "'" + text + "' is not a valid " +
         (kind == ConversionError::Kind::kInteger ? "integer" : "floating-point number");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The powers of ten that a 64-bit significand holds exactly: 10^27 = 2^27 * 5^27 and 5^27 < 2^64.
constexpr int kLargestExactPowerOfTen = 27;

constexpr std::array<long double, kLargestExactPowerOfTen + 1> MakeExactPowersOfTen() {
  std::array<long double, kLargestExactPowerOfTen + 1> powers{};
  long double power = 1.0L;
  for (auto& entry : powers) {
    entry = power;
    power *= 10.0L;
  }
  return powers;
}

constexpr std::array<long double, kLargestExactPowerOfTen + 1> kExactPowersOfTen = MakeExactPowersOfTen();

// The 18 significant digits of a positive finite value, correctly rounded (nearest, ties to even) from
// its exact binary value, and the exponent e with value ~ 0.d1d2...d18 x 10^e.
struct EighteenDigits {
  std::array<char, 18> digits{};
  int exponent = 0;
};

EighteenDigits RoundToEighteenDigits(long double magnitude) {
  // std::to_chars is locale-independent and correctly rounded on the exact value. The scientific form
  // is "d.ddddddddddddddddde+XX"; only the digits and the exponent are read from it.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
  EighteenDigits out;
  std::size_t count = 0;
  const char* p = buffer;
  for (; p != result.ptr && *p != 'e'; ++p) {
    if (IsDigit(*p) && count < out.digits.size()) out.digits[count++] = *p;
  }
  int exponent = 0;
  bool negative = false;
  if (p != result.ptr) ++p;  // 'e'
  if (p != result.ptr && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  for (; p != result.ptr && IsDigit(*p); ++p) exponent = exponent * 10 + (*p - '0');
  for (; count < out.digits.size(); ++count) out.digits[count] = '0';
  out.exponent = (negative ? -exponent : exponent) + 1;
  return out;
}

// Reads the digits of an unsigned integer in the given base into `value`, stopping at the first
// character that is not such a digit. Returns false when the value exceeds `limit`.
bool AccumulateDigits(std::string_view digits, unsigned base, std::uint64_t limit, std::uint64_t& value) {
  value = 0;
  for (char c : digits) {
    const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    value = value * base + static_cast<unsigned>(digit);
    if (value > limit) return false;
  }
  return true;
}

// value x 10^power in extended precision. With |power| <= 27 it is one correctly rounded operation on
// exact operands; beyond that the power comes from powl, split so that it never overflows on its own
// when the product still fits.
long double ScaleByPowerOfTen(long double value, std::int64_t power) {
  constexpr std::int64_t kChunk = 4000;
  if (power >= 0) {
    while (power > kChunk && std::isfinite(value) && value != 0.0L) {
      value *= powl(10.0L, static_cast<long double>(kChunk));
      power -= kChunk;
    }
    if (power <= kLargestExactPowerOfTen) return value * kExactPowersOfTen[static_cast<std::size_t>(power)];
    return value * powl(10.0L, static_cast<long double>(power));
  }
  std::int64_t divisorPower = -power;
  while (divisorPower > kChunk && value != 0.0L) {
    value /= powl(10.0L, static_cast<long double>(kChunk));
    divisorPower -= kChunk;
  }
  if (divisorPower <= kLargestExactPowerOfTen) {
    return value / kExactPowersOfTen[static_cast<std::size_t>(divisorPower)];
  }
  return value / powl(10.0L, static_cast<long double>(divisorPower));
}

}  // namespace

ConversionError::ConversionError(Kind kind, std::string text)
    : std::runtime_error(ConversionMessage(kind, text)), kind_(kind), text_(std::move(text)) {}

void SetDecimalSeparator(char separator) noexcept { g_decimal_separator.store(separator); }

char DecimalSeparator() noexcept { return g_decimal_separator.load(); }

std::string FormatInteger(std::int64_t value) {
  // The magnitude as unsigned, so that INT64_MIN needs no special case.
  std::uint64_t magnitude = value < 0 ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char buffer[24];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string(p, end);
}

std::string FormatReal(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0.0L) return "0";
  if (std::signbit(value)) {
    std::string negative{"-"};
    negative += FormatReal(-value);
    return negative;
  }

  // First stage: 18 digits, ties to even. Second stage: 15 digits, the 16th digit 5 or more rounds up.
  EighteenDigits eighteen = RoundToEighteenDigits(value);
  std::array<char, 15> digits{};
  for (std::size_t i = 0; i < digits.size(); ++i) digits[i] = eighteen.digits[i];
  int e = eighteen.exponent;
  if (eighteen.digits[15] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits[0] = '1';  // all nines: the carry leaves the single digit 1, one decade up
      ++e;
    }
  }
  std::size_t count = digits.size();
  while (count > 1 && digits[count - 1] == '0') --count;
  const std::string_view significant(digits.data(), count);
  const char separator = DecimalSeparator();

  std::string text;
  if (e >= -3 && e <= 15) {
    if (e > 0) {
      const auto whole = static_cast<std::size_t>(e);
      if (count <= whole) {
        text.assign(significant);
        text.append(whole - count, '0');
      } else {
        text.assign(significant.substr(0, whole));
        text += separator;
        text.append(significant.substr(whole));
      }
    } else {
      text = "0";
      text += separator;
      text.append(static_cast<std::size_t>(-e), '0');
      text.append(significant);
    }
    return text;
  }
  text.assign(1, significant[0]);
  if (count > 1) {
    text += separator;
    text.append(significant.substr(1));
  }
  text += 'E';
  const int exponent = e - 1;
  if (exponent < 0) text += '-';
  text += FormatInteger(exponent < 0 ? -static_cast<std::int64_t>(exponent) : exponent);
  return text;
}

std::int32_t ParseInteger(std::string_view text) {
  const auto fail = [&]() { return ConversionError(ConversionError::Kind::kInteger, std::string(text)); };
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const std::string_view digits = text.substr(i);
  if (digits.empty()) throw fail();
  // 2^31 is the magnitude of the smallest value; anything larger is out of range whatever the sign.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  if (!AccumulateDigits(digits, base, kLimit, magnitude)) throw fail();
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude == kLimit) throw fail();
  return static_cast<std::int32_t>(magnitude);
}

long double ParseReal(std::string_view text) {
  const auto fail = [&]() { return ConversionError(ConversionError::Kind::kReal, std::string(text)); };
  const char separator = DecimalSeparator();
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // Up to 19 significant digits are kept exactly; later ones only move the decimal exponent.
  constexpr int kKeptDigits = 19;
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t power = 0;  // the value is mantissa x 10^power
  bool seenDigit = false;
  bool seenSeparator = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      seenDigit = true;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (kept < kKeptDigits) {
        if (mantissa != 0 || digit != 0) {
          mantissa = mantissa * 10 + digit;
          ++kept;
        }
        if (seenSeparator) --power;
      } else if (!seenSeparator) {
        ++power;
      }
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (!seenDigit && !seenSeparator) throw fail();

  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponentNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    // Saturated far beyond any finite extended value, so that a long run of digits cannot overflow.
    constexpr std::int64_t kExponentCap = 1'000'000;
    std::int64_t exponent = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
      exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), kExponentCap);
    }
    power += exponentNegative ? -exponent : exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) throw fail();

  long double value = 0.0L;
  if (mantissa != 0) {
    value = ScaleByPowerOfTen(static_cast<long double>(mantissa), power);
    if (std::isinf(value)) throw fail();
  }
  return negative ? -value : value;
}

std::string CutToEight(std::string_view text) {
  constexpr std::size_t kWidth = 8;
  if (text.size() <= kWidth) return std::string(text);
  const std::size_t exponent = text.find('E');
  if (exponent == std::string_view::npos) return std::string(text.substr(0, kWidth));
  // An exponent text keeps its exponent whole and gives up mantissa digits instead: a share of
  // 8.3E-8 % must never read as 8.3 %. At least the first digit stays.
  const std::string_view tail = text.substr(exponent);
  const std::size_t room = tail.size() < kWidth ? kWidth - tail.size() : 0;
  std::string_view mantissa = text.substr(0, std::min(exponent, std::max<std::size_t>(room, 1)));
  if (mantissa.size() > 1 && mantissa.back() == DecimalSeparator()) mantissa.remove_suffix(1);
  return std::string(mantissa) + std::string(tail);
}

std::string FormatShortest(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace mvsim
