// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the number texts. Any bytes go to ParseInteger and ParseReal (with "." and with ","
// as the separator, chosen by the first byte); any ten bytes read as an 80-bit value go through
// FormatReal and back through ParseReal, which must give the value within the formatter's rounding.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/NumberText.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using mvsim::fuzz::Check;

// The eight-character cut: a text without an exponent keeps its first eight characters; an exponent
// text keeps its exponent whole, so the cut reads back as the value with mantissa digits dropped,
// never a power of ten away.
void CheckCut(const std::string& text, long double value) {
  const std::string cut = mvsim::CutToEight(text);
  const std::size_t exponent = text.find('E');
  if (exponent == std::string::npos) {
    Check(cut == text.substr(0, 8), "CutToEight keeps the first eight characters of a fixed text", text);
    return;
  }
  Check(cut.ends_with(text.substr(exponent)), "CutToEight keeps the exponent whole", text);
  Check(cut.size() <= 8 || cut.size() == text.size() - exponent + 1, "CutToEight keeps eight characters", text);
  const long double shown = mvsim::ParseReal(cut);
  Check(std::fabs(shown) <= std::fabs(value) * (1 + 1e-14L) + LDBL_MIN &&
            std::fabs(shown) >= std::fabs(value) * 0.1L - LDBL_MIN,
        "the cut text stays within its power of ten", text);
}

// FormatReal keeps 15 significant digits, rounded twice (to 18, then to 15): the text is off by at
// most half a unit of the 15th digit plus half of the 18th, that is 5.005e-15 of a value at the
// bottom of its decade and less above. Reading the text back adds a rounding of its own (half a unit
// in the last place, a few where the power of ten comes from powl), and values below the normal
// range are read coarsely or as 0, hence the absolute allowance of LDBL_MIN.
void CheckReadsBack(long double value) {
  const std::string text = mvsim::FormatReal(value);
  Check(!text.empty() && text.find("INF") == std::string::npos && text.find("NAN") == std::string::npos,
        "FormatReal of a finite value is a number", text);
  long double back = 0;
  try {
    back = mvsim::ParseReal(text);
  } catch (const mvsim::ConversionError&) {
    Check(false, "ParseReal reads every text of FormatReal", text);
  }
  const long double allowed = (5.005e-15L + 4 * LDBL_EPSILON) * std::fabs(value) + LDBL_MIN;
  Check(std::fabs(back - value) <= allowed, "ParseReal(FormatReal(x)) is x within 15 digits", text);
  Check(std::signbit(back) == std::signbit(value) || back == 0, "the sign survives", text);
  CheckCut(text, back);
}

void CheckInteger(std::string_view text) {
  std::int32_t value = 0;
  try {
    value = mvsim::ParseInteger(text);
  } catch (const mvsim::ConversionError& error) {
    Check(error.ExpectedKind() == mvsim::ConversionError::Kind::kInteger, "an integer error says integer", text);
    return;
  }
  Check(mvsim::ParseInteger(mvsim::FormatInteger(value)) == value, "FormatInteger reads back", text);
}

void CheckReal(std::string_view text) {
  long double value = 0;
  try {
    value = mvsim::ParseReal(text);
  } catch (const mvsim::ConversionError& error) {
    Check(error.ExpectedKind() == mvsim::ConversionError::Kind::kReal, "a real error says floating-point", text);
    Check(error.Text() == text, "the error keeps the text", text);
    return;
  }
  Check(std::isfinite(value), "ParseReal gives a finite value", text);
  CheckReadsBack(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  mvsim::SetDecimalSeparator((data[0] & 1u) != 0 ? ',' : '.');
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckInteger(text);
  CheckReal(text);
  constexpr std::size_t kExtendedBytes = 10;  // sign, exponent and 64-bit significand
  if (text.size() >= kExtendedBytes) {
    long double value = 0;
    std::memcpy(&value, text.data(), kExtendedBytes);
    if (std::isfinite(value)) {
      CheckReadsBack(value);
    } else {
      Check(!mvsim::FormatReal(value).empty(), "FormatReal names a value that is no number");
    }
  }
  mvsim::SetDecimalSeparator('.');
  return 0;
}
