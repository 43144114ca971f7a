// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: how every number the program shows, keeps in a table or saves is written and read back.
//
// Numbers cross every stage of the simulation as texts, so these rules decide the exact bytes of the
// site table, both species tables, the run and statistics tables and the report. None of them depends
// on the C library's locale; the decimal separator is the program's own setting (the user's locale in
// the windows, "." on the command line).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mvsim {

// A text that is not a number where a number is needed. It ends the user action that was running.
// what(): "'<text>' is not a valid integer" or "'<text>' is not a valid floating-point number".
class ConversionError : public std::runtime_error {
 public:
  enum class Kind { kInteger, kReal };
  ConversionError(Kind kind, std::string text);
  const std::string& Text() const noexcept { return text_; }
  Kind ExpectedKind() const noexcept { return kind_; }

 private:
  Kind kind_;
  std::string text_;
};

// The decimal separator used by FormatReal and the only one ParseReal accepts. Starts as '.'.
void SetDecimalSeparator(char separator) noexcept;
char DecimalSeparator() noexcept;

// Optional "-", then decimal digits without leading zeros or grouping: 0 -> "0", -42 -> "-42".
std::string FormatInteger(std::int64_t value);

// General format with 15 significant digits, on the 80-bit extended value (never narrowed first).
// The magnitude is rounded twice: to 18 significant digits (ties to even), then to 15 with the 16th
// digit 5 or more rounding up. Fixed notation for 0.0001 <= |x| < 1e15, exponent notation outside:
//   100 -> "100"            24.72 -> "24.72"          1/3 -> "0.333333333333333"
//   2/3 -> "0.666666666666667"                         0.0001 -> "0.0001"   0.00001 -> "1E-5"
//   1e15 -> "1E15"          999999999999999 -> "999999999999999"
//   1/12000000 -> "8.33333333333333E-8"                0 and -0 -> "0"      -2.5 -> "-2.5"
std::string FormatReal(long double value);

// Optional leading blanks (code 32), optional sign, decimal digits, nothing after them; the value
// must fit 32 signed bits. "$1F" and "0x1F" are read as hexadecimal. Throws ConversionError:
//   "42" -> 42    "  -7" -> -7    "" -> error    "5 " -> error    "2147483648" -> error
// The hexadecimal form: after the blanks and the sign, "$", "0x" or "0X", then one or more hexadecimal
// digits of either case and nothing else. The sign applies to the magnitude and the signed value must
// fit, as for decimal texts: "-$80000000" is the smallest value, "$FFFFFFFF" is an error (not -1).
std::int32_t ParseInteger(std::string_view text);

// Optional leading blanks (code 32), optional sign, digits with at most one decimal separator (at
// least one digit or the separator), optional exponent ("E"/"e", optional sign, zero or more digits),
// optional trailing blanks. Throws ConversionError otherwise:
//   "2.2" -> 2.2L    "." -> 0    "1.2345E-" -> 1.2345L    " 5 " -> 5    "E5" -> error    "-" -> error
// With ',' as the separator, "2.2" is an error and "2,2" is 2.2L.
// The digits are read as one integer and scaled by a single multiplication or division by a power of
// ten, so a text of up to 19 significant digits with a decimal exponent within +-27 reads as the
// nearest extended value (ties to even). Digits past the 19th significant one are dropped; further
// out the power of ten comes from powl. A value beyond the extended range is an error; one below it
// reads as 0.
long double ParseReal(std::string_view text);

// Eight characters of a text made by FormatReal; a cut, not a rounding. A text without an exponent
// keeps its first eight characters. A longer exponent text keeps its exponent ("E", sign, digits)
// whole and as much of the mantissa as fits beside it, without a trailing decimal separator, so the
// cut never changes the power of ten:
//   "0.333333333333333" -> "0.333333"    "100" -> "100"    "1E-5" -> "1E-5"
//   "1.2345E-7" -> "1.234E-7"    "8.33333333333333E-8" -> "8.333E-8"    "2.78321764712345E-15" -> "2.78E-15"
std::string CutToEight(std::string_view text);

// The shortest text that reads back to the same double (std::to_chars), always with "." and LF-free:
// the number style of the command line's tables of full numbers (theory, compare, sweep).
//   0.1 -> "0.1"    45 -> "45"    2.8e-15 -> "2.8e-15"
std::string FormatShortest(double value);

// One step of a running sum: the addition in extended precision, the result rounded to a double.
inline double AddToRunningSum(double sum, long double value) {
  return static_cast<double>(static_cast<long double>(sum) + value);
}

}  // namespace mvsim
