// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the number texts and the random source.
//
// FormatReal and ParseReal are checked against an exact reference written here from scratch: the full
// decimal expansion of an extended value by big-integer arithmetic on its significand and binary
// exponent, then the two rounding stages and the layout rules on that expansion.
#include "core/NumberText.h"
#include "core/RandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mvsim {
namespace {

// ---------------------------------------------------------------------------------------------------
// Exact reference

// A non-negative integer in base 10^9, least significant limb first.
class BigUnsigned {
 public:
  // The do-while stores one limb even for 0, which ToDecimal relies on when it reads
  // limbs_.back(). A 64-bit value needs at most three limbs.
  explicit BigUnsigned(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  // Works in place from the lowest limb up. A limb is below 10^9, so limb x factor + carry stays
  // far below 2^64.
  void Multiply(std::uint32_t factor) {  // factor < 2^31
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    // The final carry can reach factor - 1, which may exceed one limb: with 5^13 it can be
    // 1220703124, stored as the limbs 220703124 and 1. A single push would lose the upper part.
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  // Two limbs and a carry sum to at most 1999999999, so the carry is 0 or 1 and one extra limb at
  // the end is enough.
  void Add(const BigUnsigned& other) {
    // Widens this number to the length of the other; when the other is the shorter, its missing
    // limbs are read as 0 in the loop.
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum = std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum % kBase);
      carry = sum / kBase;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  // Splits the power into steps of 29 so that each factor respects Multiply's limit. A power of 60
  // becomes 2^29, 2^29 and 2^2. The power must not be negative, since the remainder is used as a
  // shift count.
  void MultiplyByPowerOfTwo(int power) {
    for (; power >= 29; power -= 29) Multiply(1u << 29);
    Multiply(1u << power);
  }

  // 5^13 is the largest power of five below 2^31. The remainder is at most 5^12 = 244140625, so
  // `rest` cannot overflow.
  void MultiplyByPowerOfFive(int power) {
    for (; power >= 13; power -= 13) Multiply(1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (int i = 0; i < power; ++i) rest *= 5;
    Multiply(rest);
  }

  // Limbs below the top one are padded to nine digits. Without the padding 1000000005, held as the
  // limbs 5 and 1, would print as "15".
  std::string ToDecimal() const {
    std::string text = std::to_string(limbs_.back());
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  // Nine decimal digits per limb make ToDecimal a plain concatenation, with no long division.
  static constexpr std::uint64_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// A positive number 0.digits x 10^exponent, digits without leading or trailing zeros.
struct Decimal {
  // Zero is the empty string with exponent 0. The defaulted comparison is right only because
  // Normalized gives each value a single form.
  std::string digits;
  // Counts the digits before the decimal point: 24.72 is "2472" with 2, and 0.0012 is "12" with
  // -2.
  int exponent = 0;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// Both sides must be normalized and nonzero. The first digit is then not 0, so the larger exponent
// is the larger number. Zero would break this: its exponent 0 ranks it above 0.05, whose exponent
// is -1.
bool Less(const Decimal& a, const Decimal& b) {
  if (a.exponent != b.exponent) return a.exponent < b.exponent;
  return a.digits < b.digits;  // without trailing zeros, string order is numeric order
}

// Reads its input as 0.digits x 10^exponent. Each leading zero removed lowers the exponent by one,
// while trailing zeros go without a change: "0012" with 0 becomes "12" with -2. All zeros, or no
// digits, give the zero form.
Decimal Normalized(std::string digits, int exponent) {
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return {"", 0};
  exponent -= static_cast<int>(first);
  digits.erase(0, first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

// The exact value of n x 2^power.
Decimal ExactDecimal(BigUnsigned n, int power) {
  // A non-negative power leaves an integer, so its digit count is the exponent: 1024 gives "1024"
  // with 4.
  if (power >= 0) {
    n.MultiplyByPowerOfTwo(power);
    std::string digits = n.ToDecimal();
    const int length = static_cast<int>(digits.size());
    return Normalized(std::move(digits), length);
  }
  n.MultiplyByPowerOfFive(-power);  // n x 2^p = n x 5^-p x 10^p
  std::string digits = n.ToDecimal();
  // The factor 10^power only shifts the point. For 1 x 2^-3 the product is 125, its length 3 plus
  // -3 gives exponent 0, and the result is 0.125. The length has to be taken before the digits are
  // moved away.
  const int length = static_cast<int>(digits.size());
  return Normalized(std::move(digits), length + power);
}

// Significand and binary exponent of a positive finite extended value: value = significand x 2^power.
std::pair<std::uint64_t, int> Decompose(long double value) {
  // frexp returns a fraction in [0.5, 1), so scaling by 2^64 gives an integer of exactly 64 bits
  // with its top bit set. The cast loses nothing as long as long double has a 64-bit significand,
  // as in the x87 format. For 1.0 the result is 2^63 with power -63.
  int binaryExponent = 0;
  const long double fraction = std::frexp(value, &binaryExponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 64)), binaryExponent - 64};
}

// Goes through the binary parts and never through a library conversion to text, which keeps the
// reference independent of the C library's own rounding.
Decimal ExactDecimal(long double value) {
  const auto [significand, power] = Decompose(value);
  return ExactDecimal(BigUnsigned(significand), power);
}

// The exact point halfway between two positive finite extended values.
Decimal ExactMidpoint(long double a, long double b) {
  auto [sa, pa] = Decompose(a);
  auto [sb, pb] = Decompose(b);
  // Both significands are brought to the smaller exponent, so they can be added as integers and
  // neither shift is negative.
  const int low = std::min(pa, pb);
  BigUnsigned sum(sa);
  sum.MultiplyByPowerOfTwo(pa - low);
  BigUnsigned other(sb);
  other.MultiplyByPowerOfTwo(pb - low);
  sum.Add(other);
  // Lowering the power by one halves the sum. For 1 and 2 the sum is 3 x 2^63 at power -63; with
  // power -64 it is 1.5.
  return ExactDecimal(sum, low - 1);
}

// Adds one unit at the last of `digits` digits; a carry out of the first digit gives "1", one decade up.
void RoundUp(Decimal& d, std::size_t length) {
  // Cuts the tail off first; the caller has already decided from it that the number goes up.
  d.digits.resize(length);
  std::size_t i = length;
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  // All digits were nines: 0.999 x 10^0 becomes 0.1 x 10^1. In the other branch the nines that
  // turned into zeros remain at the end, which is why the callers normalize afterwards.
  if (i == 0) {
    d.digits = "1";
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
}

// First rounding stage, with ties to even. 1234567890123454995 has 19 digits: the last is 5,
// nothing follows it, and the 18th digit, 9, is odd, so it goes up to 123456789012345500 in its
// first eighteen places.
Decimal RoundedToEighteen(Decimal d) {
  if (d.digits.size() <= 18) return d;
  const char next = d.digits[18];
  const bool beyond = d.digits.size() > 19;  // no trailing zeros, so anything further is nonzero
  const bool odd = (d.digits[17] - '0') % 2 == 1;
  const bool up = next > '5' || (next == '5' && (beyond || odd));
  if (up) {
    RoundUp(d, 18);
  } else {
    d.digits.resize(18);
  }
  // Removes the zeros a round-up or a cut can leave at the end, which the length tests and Less
  // depend on.
  return Normalized(d.digits, d.exponent);
}

// Second stage, with ties upwards: only the 16th digit is looked at. It is meant for digits
// already rounded to eighteen, so 123456789012345|500 becomes 123456789012346, whatever the exact
// value had beyond.
Decimal RoundedToFifteen(Decimal d) {
  if (d.digits.size() <= 15) return d;
  if (d.digits[15] >= '5') {
    RoundUp(d, 15);
  } else {
    d.digits.resize(15);
  }
  return Normalized(d.digits, d.exponent);
}

// Chooses the notation from the exponent left after rounding. 0.0001 has -3 and stays plain,
// 0.00001 has -4 and becomes "1E-5"; 999999999999999 has 15 and stays plain, 10^15 has 16 and
// becomes "1E15".
std::string LaidOut(const Decimal& d, char separator) {
  const int e = d.exponent;
  const auto count = static_cast<int>(d.digits.size());
  std::string text;
  if (e < -3 || e > 15) {
    text = d.digits.substr(0, 1);
    if (count > 1) text += separator + d.digits.substr(1);
    // One digit stands before the separator here, against none in Decimal, so the printed exponent
    // is one less than the stored one.
    text += "E" + std::to_string(e - 1);
  } else if (e <= 0) {
    // For 0.0012 the exponent -2 puts two zeros between the separator and "12".
    text = std::string("0") + separator + std::string(static_cast<std::size_t>(-e), '0') + d.digits;
  } else if (count <= e) {
    // An integer with its trailing zeros restored: "12" with exponent 4 prints as "1200", without
    // a separator.
    text = d.digits + std::string(static_cast<std::size_t>(e - count), '0');
  } else {
    text = d.digits.substr(0, static_cast<std::size_t>(e)) + separator + d.digits.substr(static_cast<std::size_t>(e));
  }
  return text;
}

// Zero is handled first because it has no digits and LaidOut would give "0." for it. Negative zero
// compares equal to 0 and so also prints without a sign. The value must be finite.
std::string ReferenceFormat(long double value, char separator = '.') {
  if (value == 0) return "0";
  if (value < 0) return "-" + ReferenceFormat(-value, separator);
  return LaidOut(RoundedToFifteen(RoundedToEighteen(ExactDecimal(value))), separator);
}

// The exact value of a text made by FormatReal with '.' as separator.
Decimal DecimalOfText(std::string_view text) {
  // Collects the digits without the point and remembers how many came before it. "0.0012" gives
  // "00012" with the point at 1, which Normalized turns into "12" with -2. A minus sign is not
  // handled, so the text must be unsigned.
  std::string digits;
  int point = -1;
  int exponent = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = static_cast<int>(digits.size());
    } else {
      digits += text[i];
    }
  }
  if (i < text.size()) exponent = std::stoi(std::string(text.substr(i + 1)));
  // Without a separator the point lies after the last digit, so "1200" gets exponent 4.
  if (point < 0) point = static_cast<int>(digits.size());
  return Normalized(digits, point + exponent);
}

// Whether `value` is the extended value nearest to `text` (ties to an even significand).
::testing::AssertionResult IsNearest(std::string_view text, long double value) {
  // The value must be positive and finite. It is nearest when the text lies between the midpoints
  // to both neighbours. The two midpoints are formed separately because, just at a power of two,
  // the neighbour below is only half as far away as the one above.
  const Decimal exact = DecimalOfText(text);
  const long double below = std::nextafter(value, 0.0L);
  const long double above = std::nextafter(value, std::numeric_limits<long double>::infinity());
  const Decimal low = ExactMidpoint(below, value);
  const Decimal high = ExactMidpoint(value, above);
  // A text exactly on a midpoint belongs to the neighbour with the even significand, so the two
  // ends of the interval count only when this value is the even one.
  const bool even = Decompose(value).first % 2 == 0;
  if (Less(exact, low) || Less(high, exact) || ((exact == low || exact == high) && !even)) {
    return ::testing::AssertionFailure() << "'" << text << "' read as " << ReferenceFormat(value) << " (0x" << std::hex
                                         << Decompose(value).first << " x 2^" << std::dec << Decompose(value).second
                                         << ")";
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------------

class NumberTextTest : public ::testing::Test {
 protected:
  // The separator is shared state that outlives a test. Resetting it here, even after a failed
  // assertion, keeps a comma from leaking into the next test.
  void TearDown() override { SetDecimalSeparator('.'); }
};

struct IntegerCase {
  std::int64_t value;
  const char* text;
};

// The 64-bit minimum is included because its magnitude has no positive counterpart in the type, so
// negating it before writing the digits would overflow.
TEST(FormatIntegerTest, WritesPlainDecimalDigits) {
  constexpr IntegerCase kCases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {10, "10"},
      {-42, "-42"},
      {1000000, "1000000"},
      {10000001, "10000001"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatInteger(c.value), c.text);
  }
}

// The formatting tests take `text` as the expected output, the parsing test as the input. The
// values are long double with L literals, since a double would have lost digits before the call.
struct RealCase {
  long double value;
  const char* text;
};

TEST_F(NumberTextTest, FormatRealWritesTheDocumentedExamples) {
  const RealCase kCases[] = {
      {100.0L, "100"},
      {24.72L, "24.72"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {1e15L, "1E15"},
      {999999999999999.0L, "999999999999999"},
      {1.0L / 12000000, "8.33333333333333E-8"},
      {-2.5L, "-2.5"},
      {0.0L, "0"},
      {-0.0L, "0"},
      {2.2L, "2.2"},
      // Quotients as the reduction and the statistics form them.
      {2200.0L / 100, "22"},
      {22000.0L / 10000, "2.2"},
      {403.0L * 100 / 10000, "4.03"},
      {9910.0L * 100 / 40000, "24.775"},
      {1.0L / 7 * 100, "14.2857142857143"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value), c.text);
  }
}

// Besides both notations this pins that the choice follows the rounding: sixteen nines from the
// fifth decimal on round up to 0.0001 and print plain, while fifteen nines survive and print with
// an exponent.
TEST_F(NumberTextTest, FormatRealChoosesNotationByDecimalExponent) {
  const RealCase kCases[] = {
      {1.0L, "1"},
      {10.0L, "10"},
      {0.5L, "0.5"},
      {0.001L, "0.001"},
      {0.00012345L, "0.00012345"},
      {0.000012345L, "1.2345E-5"},
      {123456789012345.0L, "123456789012345"},
      {100000000000000.0L, "100000000000000"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {1e16L, "1E16"},
      {1.5e300L, "1.5E300"},
      {2.5e-300L, "2.5E-300"},
      {-1e-10L, "-1E-10"},
      {-123.456L, "-123.456"},
      // Rounding moves the value across a threshold.
      {0.00009999999999999999L, "0.0001"},
      {0.0000999999999999999L, "9.99999999999999E-5"},
      {0.00009999999999999L, "9.999999999999E-5"},
      {999999999999999.5L, "1E15"},
      {999999999999999.4L, "999999999999999"},
      {9.999999999999995L, "10"},
      {0.9999999999999996L, "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value), c.text);
  }
}

// Values whose exact expansion has 499 at digits 16 to 18 followed by half a unit or more: the first
// rounding gives ...500 at 18 digits and the second then rounds up, where rounding the exact value
// straight to 15 digits would round down. Found by a search over texts ending in 49999.
TEST_F(NumberTextTest, FormatRealRoundsTwiceNotOnce) {
  // Hexadecimal literals fix every bit of the significand, so these cases do not depend on how the
  // compiler rounds a long decimal literal.
  const RealCase kCases[] = {
      {0xa.db334c3e26a890cp-1L, "5.42812574633293"},       // 5.42812574633292499980...
      {0xc.f5d7fc685845fb8p-4L, "0.8100204333946"},        // 0.810020433394599499981...
      {0x9.0caabd3622443a5p-12L, "0.00220934576953675"},   // 0.00220934576953674499995...
      {0xd.166e6d01a3a0839p+23L, "109786934.503202"},      // 109786934.503201499996...
      {0xb.de3478fa32523d3p-17L, "9.05455640246739E-5"},   // 9.05455640246738499992...E-5
      {0xe.b48839e19e9448cp-48L, "5.22433781402341E-14"},  // 5.22433781402340499991...E-14
      {0xb.b580ae8a4ed8dffp+53L, "1.05465249041866E17"},   // 105465249041865499.9921875
      // An exact integer with a tie at the 19th digit: ...499|5 goes to the even ...500 first.
      {1234567890123454995.0L, "1.23456789012346E18"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value), c.text);
    // Checks the reference on the same cases, so that it cannot share a single-rounding mistake
    // with FormatReal unnoticed.
    EXPECT_EQ(ReferenceFormat(c.value), c.text);
    // The same exact digits rounded once would end one lower.
    const Decimal once = RoundedToFifteen(ExactDecimal(c.value));
    // Proves that each case really tells the two methods apart. For the last one, rounding once
    // sees 4 as the 16th digit and ends in 345, while rounding twice ends in 346.
    EXPECT_NE(LaidOut(once, '.'), c.text);
  }
}

TEST_F(NumberTextTest, FormatRealBreaksTiesAtEighteenDigitsToEven) {
  // Integers of this size fit a 64-bit significand, so the ties are exact. In 1000000000000004995
  // the 18th digit, 9, is odd; it goes up to ...500, and the second stage then raises the 15th
  // digit.
  const RealCase kCases[] = {
      {1234567890123454985.0L, "1.23456789012345E18"},  // ...498|5 stays ...498
      {1000000000000000005.0L, "1E18"},                 // ...000|5 stays ...000
      {1000000000000004995.0L, "1.00000000000001E18"},  // ...499|5 goes to ...500
      {1000000000000004985.0L, "1E18"},                 // ...498|5 stays ...498
      {1000000000000004987.0L, "1E18"},                 // ...498|7 goes to ...499
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatReal(c.value), c.text);
  }
}

TEST_F(NumberTextTest, FormatRealHandlesTheExtremesOfTheFormat) {
  const long double kValues[] = {
      std::numeric_limits<long double>::max(),
      std::numeric_limits<long double>::min(),
      std::numeric_limits<long double>::denorm_min(),
      std::numeric_limits<long double>::epsilon(),
      static_cast<long double>(std::numeric_limits<double>::max()),
      static_cast<long double>(std::numeric_limits<std::uint64_t>::max()),
  };
  for (const long double value : kValues) {
    // The expected text is computed, since these values run to thousands of digits. The literal
    // texts after the loop guard against an error common to both sides.
    const std::string expected = ReferenceFormat(value);
    SCOPED_TRACE(expected);
    EXPECT_EQ(FormatReal(value), expected);
    EXPECT_EQ(FormatReal(-value), "-" + expected);
  }
  EXPECT_EQ(FormatReal(std::numeric_limits<long double>::max()), "1.18973149535723E4932");
  EXPECT_EQ(FormatReal(std::numeric_limits<long double>::denorm_min()), "3.64519953188247E-4951");
  // Infinities and NaN have no decimal expansion, so they are compared with literals and never
  // passed to ReferenceFormat.
  EXPECT_EQ(FormatReal(std::numeric_limits<long double>::infinity()), "INF");
  EXPECT_EQ(FormatReal(-std::numeric_limits<long double>::infinity()), "-INF");
  EXPECT_EQ(FormatReal(std::numeric_limits<long double>::quiet_NaN()), "NAN");
}

// Anchors the reference on values that can be worked out by hand, since the sweeps below trust its
// verdict.
TEST(ExactReferenceTest, ExpandsBinaryValuesExactly) {
  EXPECT_EQ(ExactDecimal(0.5L), (Decimal{"5", 0}));
  EXPECT_EQ(ExactDecimal(0.125L), (Decimal{"125", 0}));
  EXPECT_EQ(ExactDecimal(1024.0L), (Decimal{"1024", 4}));
  EXPECT_EQ(ExactDecimal(1e20L), (Decimal{"1", 21}));
  // 0.1 in extended precision is 0xc.ccccccccccccccdp-7.
  EXPECT_EQ(ExactDecimal(0.1L), (Decimal{"1000000000000000000013552527156068805425093160010874271392822265625", 0}));
  EXPECT_EQ(ExactMidpoint(1.0L, 2.0L), (Decimal{"15", 1}));
  EXPECT_EQ(DecimalOfText("8.33333333333333E-8"), (Decimal{"833333333333333", -7}));
  EXPECT_EQ(DecimalOfText("0.0012"), (Decimal{"12", -2}));
  EXPECT_EQ(DecimalOfText("1200"), (Decimal{"12", 4}));
}

// The values a sweep feeds to FormatReal: arbitrary significands over a wide range of magnitudes,
// quotients like those of the simulation, short decimals and neighbours of powers of ten.
std::vector<long double> SweepValues() {
  // The fixed seed makes the same values appear each time, so a reported failure can be
  // reproduced.
  std::mt19937_64 random(20240611);
  std::vector<long double> values;
  // Setting the top bit gives a full 64-bit significand, which converts to extended precision
  // without rounding.
  const auto anySignificand = [&]() { return static_cast<long double>(random() | (std::uint64_t{1} << 63)); };
  for (int i = 0; i < 40000; ++i) {  // about 1e-30 .. 1e30
    // The power runs from -100 to 99. Scaling by power - 63 puts the value between 2^power and
    // 2^(power + 1).
    const int power = static_cast<int>(random() % 200) - 100;
    values.push_back(std::ldexp(anySignificand(), power - 63));
  }
  for (int i = 0; i < 300; ++i) {  // far out
    const int power = static_cast<int>(random() % 4000) - 2000;
    values.push_back(std::ldexp(anySignificand(), power - 63));
  }
  for (int i = 0; i < 30000; ++i) {
    const auto a = static_cast<long double>(random() % 10000001);
    // Adding 1 keeps the divisor from being 0. The dividend above may be 0, so the sweep covers
    // zero as well.
    const auto b = static_cast<long double>(random() % 10000000 + 1);
    values.push_back(i % 2 == 0 ? a * 100 / b : a / b);
  }
  long double powersOfTen[40];
  powersOfTen[0] = 1;
  // Powers above 10^27 no longer fit the significand exactly. That does no harm here, because the
  // reference expands whatever value is actually held.
  for (int i = 1; i < 40; ++i) powersOfTen[i] = powersOfTen[i - 1] * 10;
  for (int i = 0; i < 25000; ++i) {
    const auto digits = static_cast<long double>(random() % 1000000000000000 + 1);
    const auto scale = powersOfTen[random() % 40];
    values.push_back(i % 2 == 0 ? digits / scale : digits * scale / 1e20L);
  }
  for (int i = -25; i <= 25; ++i) {
    // Negative powers are formed by a division and may be a last place off; the steps around each
    // one cover that.
    const long double power = i >= 0 ? powersOfTen[i] : 1 / powersOfTen[-i];
    long double up = power;
    long double down = power;
    // Takes 50 values in each direction, the power itself twice. The changes of notation at 10^-4
    // and 10^15 fall inside the range, as do round-ups that carry into a new decade.
    for (int step = 0; step < 50; ++step) {
      values.push_back(up);
      values.push_back(down);
      up = std::nextafter(up, std::numeric_limits<long double>::infinity());
      down = std::nextafter(down, 0.0L);
    }
  }
  return values;
}

TEST_F(NumberTextTest, FormatRealMatchesTheExactReference) {
  std::mt19937 signs(7);
  int failures = 0;
  for (const long double magnitude : SweepValues()) {
    const long double value = signs() % 4 == 0 ? -magnitude : magnitude;
    const std::string expected = ReferenceFormat(value);
    const std::string actual = FormatReal(value);
    if (actual != expected) {
      // Prints the exact digits too, because fifteen digits may not show which side of a tie the
      // value lies on. fabs is needed since ExactDecimal takes no negative value.
      ADD_FAILURE() << "value " << ReferenceFormat(value) << " (exact " << ExactDecimal(std::fabs(value)).digits
                    << ") written as " << actual;
      // Stops after ten failures, so that one systematic error does not flood the log with the
      // whole sweep.
      if (++failures == 10) return;
    }
  }
}

TEST_F(NumberTextTest, ParseRealReadsWhatFormatRealWrites) {
  std::mt19937_64 random(99);
  int failures = 0;
  for (int i = 0; i < 40000 && failures < 10; ++i) {
    // Within 1e-12 .. 1e40 a fifteen-digit text has a decimal exponent within 27, where the value read
    // must be the nearest; further out it must at least give the same text again.
    const bool nearRange = i % 4 != 0;
    // Three in four values use powers from -40 to 132, the rest from -1000 to 999.
    const int power = nearRange ? static_cast<int>(random() % 173) - 40 : static_cast<int>(random() % 2000) - 1000;
    const long double value = std::ldexp(static_cast<long double>(random() | (std::uint64_t{1} << 63)), power - 63);
    const std::string text = FormatReal(value);
    const long double read = ParseReal(text);
    // A fifteen-digit integer and a power of ten up to 10^27 are both exact in extended precision,
    // so a single multiplication or division can reach the nearest value. Further out the power
    // itself is rounded, and nearness is not required.
    if (nearRange && !IsNearest(text, read)) {
      ADD_FAILURE() << IsNearest(text, read).message();
      ++failures;
    }
    // Applies to both ranges: the value read must print as the same text, and a leading minus must
    // change nothing but the sign.
    if (FormatReal(read) != text || ParseReal("-" + text) != -read) {
      ADD_FAILURE() << "'" << text << "' read as " << FormatReal(read);
      ++failures;
    }
  }
}

TEST_F(NumberTextTest, ParseRealBreaksExactTiesToEven) {
  // 8000 j for odd j lies halfway between two neighbours 128 apart in [2^70, 2^71) and is written with
  // 19 digits and the exponent 3, so it is read exactly and then scaled once.
  __extension__ typedef unsigned __int128 Wide;
  std::mt19937_64 random(5);
  for (int i = 0; i < 200; ++i) {
    // The lower bound is 2^70 / 8000 rounded up, and the span keeps j below 2^71 / 8000. An odd j
    // makes 8000 j = 64 x 125 j an odd multiple of 64, which is exactly halfway between multiples
    // of 128.
    const std::uint64_t j = (147573952589676413u + random() % 147573952589676000u) | 1u;
    const Wide midpoint = Wide{j} * 8000;
    const Wide below = midpoint - 64;
    const Wide above = midpoint + 64;
    // Neighbours in this range are 128 apart, so dividing by 128 gives the significand, whose
    // parity decides the tie.
    const Wide even = (below / 128) % 2 == 0 ? below : above;
    // j x 8 stays below 2^62 and fits 64 bits, while the midpoint itself needs the 128-bit type.
    const std::string text = std::to_string(j * 8) + "e3";
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseReal(text), static_cast<long double>(even));
  }
}

// The grammar is lenient about what is missing: spaces around the number, no digits on one side of
// the separator, a lone separator as zero, and an exponent without digits as exponent 0. An
// exponent too small for the format gives 0.
TEST_F(NumberTextTest, ParseRealAcceptsTheTextsOfItsGrammar) {
  const RealCase kCases[] = {
      {2.2L, "2.2"},
      {5.0L, " 5 "},
      {5.0L, "5."},
      {0.5L, ".5"},
      {-50.0L, "-.5e+2"},
      {1.0L, "1e"},
      {1.0L, "1E-"},
      {2.2L, "  2.2  "},
      {0.0L, "."},
      {0.0L, "0"},
      {0.0L, "-0"},
      {1.2345L, "1.2345E-"},
      {1.2345e-7L, "1.2345E-7"},
      {8.33333333333333e-8L, "8.33333333333333E-8"},
      {0.333333333333333L, "0.333333333333333"},
      {24.775L, "24.775"},
      {7.0L, "+7"},
      {1e20L, "1e20"},
      {1.5e-300L, "1.5e-300"},
      {12.0L, "000012"},
      {0.000123L, "0.000123"},
      {1234.5L, "1.2345e+3 "},
      {1e27L, "1E27"},
      {1e-27L, "1e-27"},
      // More than 19 significant digits: the first 19 count, the rest only move the decimal point.
      {1234567890123456789e10L, "12345678901234567890123456789"},
      {0.1234567890123456789L, "0.12345678901234567890123456789"},
      {0.0L, "0e999999999999999999999999"},
      {0.0L, "1e-999999999999999999999999"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseReal(c.text), c.value);
  }
  // Equality cannot tell -0 from 0, so the sign bit is checked on its own.
  EXPECT_TRUE(std::signbit(ParseReal("-0.0")));
}

// Padding may be spaces only, so a tab or a line feed is refused. A number too large for the
// format is refused as well, in contrast to one too small, which reads as 0.
TEST_F(NumberTextTest, ParseRealRejectsEverythingElse) {
  constexpr const char* kTexts[] = {
      "",   " ",   "-",     "+",   "E5",   "e",    "1.2.3", "1,2", "\t1", "1x",  "--1",     "+-1",     ". .",
      "..", "-E1", "1e5.0", "1 2", "1e 5", "0x10", "1e+-5", "5\n", "inf", "nan", "1e99999", "-1e5000",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseReal(text), ConversionError);
  }
}

TEST_F(NumberTextTest, ConversionErrorsNameTheText) {
  try {
    // Caught by hand because the error's members are examined, which EXPECT_THROW does not allow.
    // Should nothing be thrown, FAIL records it and leaves the test.
    ParseReal("1x");
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.ExpectedKind(), ConversionError::Kind::kReal);
    EXPECT_EQ(error.Text(), "1x");
    EXPECT_STREQ(error.what(), "'1x' is not a valid floating-point number");
  }
  try {
    // A trailing space is an error for integers, although ParseReal takes " 5 ".
    ParseInteger("5 ");
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.ExpectedKind(), ConversionError::Kind::kInteger);
    EXPECT_EQ(error.Text(), "5 ");
    EXPECT_STREQ(error.what(), "'5 ' is not a valid integer");
  }
  const ConversionError empty(ConversionError::Kind::kInteger, "");
  EXPECT_STREQ(empty.what(), "'' is not a valid integer");
  // Shows that a handler for std::runtime_error receives the same message.
  const std::runtime_error& base = empty;
  EXPECT_STREQ(base.what(), "'' is not a valid integer");
}

struct Int32Case {
  const char* text;
  std::int32_t value;
};

// A sign may stand before the hexadecimal prefix and applies to the whole magnitude, so
// -0x80000000 is the 32-bit minimum. That value is written as -2147483647 - 1 because 2147483648
// does not fit an int literal.
TEST(ParseIntegerTest, ReadsDecimalAndHexadecimalTexts) {
  constexpr Int32Case kCases[] = {
      {"0", 0},
      {"42", 42},
      {"  -7", -7},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"10000001", 10000001},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$1F", 31},
      {"$1f", 31},
      {"0x1F", 31},
      {"0X10", 16},
      {"  -$10", -16},
      {"+0x7FFFFFFF", 2147483647},
      {"-0x80000000", -2147483647 - 1},
      {"$0", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
}

// Hexadecimal texts do not wrap around: 0x80000000 and $FFFFFFFF are out of range and not negative
// numbers. Exponents and decimal points are refused even where the value is whole.
TEST(ParseIntegerTest, RejectsEverythingElse) {
  constexpr const char* kTexts[] = {
      "",          " ",   "-",   "+",    "5 ", "\t5", "2147483648", "-2147483649", "99999999999999999999",
      "1.0",       "1e3", "--5", "+-5",  "5-", "0x",  "$",          "$G",          "0x80000000",
      "$FFFFFFFF", "x10", "1 2", " 5\n",
      "\u00A05",  // a no-break space, then 5
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseInteger(text), ConversionError);
  }
}

TEST(CutToEightTest, KeepsEightCharactersAndNeverTheWrongPowerOfTen) {
  struct CutCase {
    const char* text;
    const char* cut;
  };
  // With an exponent, the mantissa gets the room that is left. In "1.2345E-7" the exponent takes 3
  // characters, leaving "1.234"; in "4.5E-4000" it takes 6, leaving "4.", whose separator then
  // goes. Digits are cut and not rounded.
  constexpr CutCase kCases[] = {
      // Texts without an exponent: the first eight characters.
      {"0.333333333333333", "0.333333"},
      {"33.3333333333333", "33.33333"},
      {"100", "100"},
      {"", ""},
      {"12345678", "12345678"},
      {"123456789", "12345678"},
      {"-0.66666666666667", "-0.66666"},
      // Exponent texts of eight characters or fewer stay whole.
      {"1E-5", "1E-5"},
      {"1.25E-12", "1.25E-12"},
      // Longer exponent texts give up mantissa digits, never the exponent.
      {"8.33333333333333E-8", "8.333E-8"},
      {"1.2345E-7", "1.234E-7"},
      {"2.78321764712345E-15", "2.78E-15"},
      {"1.23456789E15", "1.234E15"},
      {"1.5E-100", "1.5E-100"},
      // A mantissa cut right after its separator drops the separator too.
      {"1.23456E-300", "1.2E-300"},
      {"4.5E-4000", "4E-4000"},
      {"8.33333333333333E-4951", "8E-4951"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CutToEight(c.text), c.cut);
  }
  // The cut text reads back within the same power of ten.
  EXPECT_EQ(ParseReal(CutToEight("1.2345E-7")), ParseReal("1.234E-7"));
  EXPECT_EQ(CutToEight(FormatReal(1.0L / 12000000)), "8.333E-8");
}

// The separator is set first, so the comma plays the part of the point: "4,5E-4000" leaves two
// characters, "4,", and the comma is dropped.
TEST_F(NumberTextTest, CutToEightDropsTheLocalesSeparator) {
  SetDecimalSeparator(',');
  EXPECT_EQ(CutToEight("8,33333333333333E-8"), "8,333E-8");
  EXPECT_EQ(CutToEight("1,23456E-300"), "1,2E-300");
  EXPECT_EQ(CutToEight("4,5E-4000"), "4E-4000");
  EXPECT_EQ(CutToEight("0,333333333333333"), "0,333333");
}

TEST_F(NumberTextTest, CommaSeparatorIsUsedBothWays) {
  // Relies on the fixture having restored the point after any earlier test.
  EXPECT_EQ(DecimalSeparator(), '.');
  SetDecimalSeparator(',');
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(FormatReal(2.2L), "2,2");
  EXPECT_EQ(FormatReal(1.0L / 12000000), "8,33333333333333E-8");
  EXPECT_EQ(FormatReal(0.0001L), "0,0001");
  EXPECT_EQ(FormatReal(100.0L), "100");
  EXPECT_EQ(FormatReal(-1.0L / 3), "-0,333333333333333");
  EXPECT_EQ(ParseReal("2,2"), 2.2L);
  EXPECT_EQ(ParseReal(" -,5e1 "), -5.0L);
  EXPECT_EQ(ParseReal(","), 0.0L);
  EXPECT_EQ(ParseReal("1,2345E-"), 1.2345L);
  // Only the current separator counts; while it is a comma, a point is an invalid character and
  // not a second spelling.
  EXPECT_THROW(ParseReal("2.2"), ConversionError);
  EXPECT_THROW(ParseReal("."), ConversionError);
  EXPECT_THROW(ParseReal("1,2,3"), ConversionError);
  EXPECT_EQ(ParseInteger("12"), 12);

  std::mt19937_64 random(3);
  for (int i = 0; i < 2000; ++i) {
    // The top bit is not forced here, so some significands are shorter; the conversion stays
    // exact.
    const long double value = std::ldexp(static_cast<long double>(random()), static_cast<int>(random() % 160) - 120);
    const std::string expected = ReferenceFormat(value, ',');
    ASSERT_EQ(FormatReal(value), expected);
    // Parsing the reference text, not FormatReal's own output, ties both functions to the same
    // comma layout.
    ASSERT_EQ(FormatReal(ParseReal(expected)), expected);
  }
}

TEST_F(NumberTextTest, TheCLibraryLocaleChangesNothing) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the string setlocale returns may be overwritten by a later call.
  const std::string saved = previous != nullptr ? previous : "C";
  bool changed = false;
  // Which locales are installed differs between machines, so the first one accepted is used. Those
  // that write a decimal comma come first, as they would expose a dependence on the C library's
  // separator.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "C.UTF-8", ""}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      changed = true;
      break;
    }
  }
  EXPECT_EQ(FormatReal(2.2L), "2.2");
  EXPECT_EQ(FormatReal(1.0L / 12000000), "8.33333333333333E-8");
  EXPECT_EQ(FormatReal(1234567.125L), "1234567.125");
  EXPECT_EQ(ParseReal("2.2"), 2.2L);
  EXPECT_THROW(ParseReal("2,2"), ConversionError);
  EXPECT_EQ(ParseInteger("1234567"), 1234567);
  // The locale belongs to the whole process and has to be put back for later tests. The EXPECT
  // checks above carry on after a failure, so a failed one does not bypass this.
  std::setlocale(LC_ALL, saved.c_str());
  // The skip comes last, so the checks have still run under the starting locale.
  if (!changed) GTEST_SKIP() << "no other locale could be set";
}

TEST(RandomSourceTest, StartsAtZeroAndStepsAsDocumented) {
  RandomSource source;
  EXPECT_EQ(source.state, 0u);
  // The first states fit x -> 134775813 x + 1 modulo 2^32: 0 gives 1, 1 gives 134775814, and that
  // gives 3698175007.
  constexpr std::uint32_t kStates[] = {1u, 134775814u, 3698175007u, 870078620u, 1172187917u};
  for (const std::uint32_t expected : kStates) {
    // A range of 0 returns 0 and still takes a step.
    EXPECT_EQ(source.Draw(0), 0u);
    EXPECT_EQ(source.state, expected);
  }
}

// The result is the upper half of the 64-bit product of new state and n, that is floor(state x n /
// 2^32). For state 134775814 and n = 1000 this is floor(31.38) = 31.
TEST(RandomSourceTest, DrawScalesTheStateByItsUpperBits) {
  struct DrawCase {
    std::uint32_t n;
    std::uint32_t result;
  };
  // States 1, 134775814, 3698175007, 870078620, 1172187917, 2884733762.
  constexpr DrawCase kCases[] = {{1000, 0}, {1000, 31}, {1000, 861}, {6, 1}, {6, 1}, {6, 4}};
  // One source runs through the whole table, so each row depends on the draws before it and the
  // rows cannot be reordered.
  RandomSource source;
  for (const auto& c : kCases) {
    EXPECT_EQ(source.Draw(c.n), c.result);
  }
  // With the largest n the result is the new state less one.
  RandomSource largest;
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t result = largest.Draw(0xFFFFFFFFu);
    // state x (2^32 - 1) / 2^32 lies just below the state, so its floor is state - 1 for any
    // nonzero state.
    EXPECT_EQ(result, largest.state - 1);
  }
}

TEST(RandomSourceTest, DrawOfOneIsZeroAndStillAdvances) {
  RandomSource ones;
  RandomSource reference;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(ones.Draw(1), 0u);
    // Steps a second source by NextRandomState alone. A Draw that skipped the step because its
    // result is already known would shift all later draws of a seeded series.
    reference.state = NextRandomState(reference.state);
    ASSERT_EQ(ones.state, reference.state);
  }
  // Without this, two sources both stuck at 0 would pass the loop.
  EXPECT_NE(ones.state, 0u);
}

TEST(RandomSourceTest, DrawStaysBelowN) {
  RandomSource source;
  // The last two ranges would overflow a 32-bit product. The source carries on from one range to
  // the next, so each meets a different stretch of states.
  for (std::uint32_t n : {2u, 3u, 7u, 100u, 10000001u, 0x80000000u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(source.Draw(n), n);
  }
}

}  // namespace
}  // namespace mvsim
