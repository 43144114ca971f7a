// SPDX-License-Identifier: GPL-3.0-or-later
// TheoryTable and CompareTable: rows of fields joined by TAB or by commas.
#include "files/QuantityTable.h"

#include "core/NumberText.h"
#include "files/SweepCsv.h"

namespace mvsim {
namespace {

// Lines of fields, each field quoted for CSV where it needs to be; labels never hold a TAB.
class Lines {
 public:
  explicit Lines(TableFormat format) : format_{format} {}
  Lines& Field(const std::string& text) {
    if (!atLineStart_) text_ += format_ == TableFormat::kTsv ? '\t' : ',';
    text_ += format_ == TableFormat::kCsv ? CsvField(text) : text;
    atLineStart_ = false;
    return *this;
  }
  Lines& Fields(std::initializer_list<std::string> fields) {
    for (const std::string& field : fields) Field(field);
    return *this;
  }
  void End() {
    text_ += '\n';
    atLineStart_ = true;
  }
  std::string Take() { return std::move(text_); }

 private:
  TableFormat format_;
  std::string text_;
  bool atLineStart_{true};
};

std::string Number(double value) { return FormatShortest(value); }

}  // namespace

std::string ClassText(const theory::QuantityRow& row) {
  return row.classNumber ? FormatInteger(*row.classNumber) : std::string{};
}

std::string TheoryTable(const std::vector<theory::QuantityRow>& rows, TableFormat format,
                        const std::vector<ConstantColumn>& constants) {
  Lines lines{format};
  lines.Fields({"species", "expected_percent", "sigma_percent", "quantity", "denominator", "class", "unit"});
  for (const ConstantColumn& column : constants) lines.Field(column.name);
  lines.End();
  for (const theory::QuantityRow& row : rows) {
    lines.Fields({row.label, Number(row.expected), Number(row.expectedSigma), std::string{QuantityName(row.quantity)},
                  std::string{DenominatorName(row.quantity)}, ClassText(row), std::string{UnitName(row.quantity)}});
    for (const ConstantColumn& column : constants) lines.Field(column.value);
    lines.End();
  }
  return lines.Take();
}

std::string CompareTable(const std::vector<theory::ComparedQuantity>& rows, const SeriesOrigin& origin,
                         TableFormat format, const std::vector<ConstantColumn>& constants) {
  Lines lines{format};
  lines.Fields({"species", "mean_percent", "sigma_percent", "expected_percent", "expected_sigma_percent", "z",
                "quantity", "denominator", "class", "sem", "seed", "random_source", "unit"});
  for (const ConstantColumn& column : constants) lines.Field(column.name);
  lines.End();
  const std::string seed = FormatInteger(origin.seed);
  const std::string source{RandomSourceKeyword(origin.source)};
  for (const theory::ComparedQuantity& row : rows) {
    const theory::QuantityRow& expected = row.expected;
    const theory::MeasuredRow measured = row.measured.value_or(theory::MeasuredRow{});
    lines
        .Fields({expected.label, Number(measured.mean), Number(measured.sigma), Number(expected.expected),
                 Number(expected.expectedSigma), row.z ? Number(*row.z) : std::string{},
                 std::string{QuantityName(expected.quantity)}, std::string{DenominatorName(expected.quantity)},
                 ClassText(expected), Number(measured.sem), seed, source, std::string{UnitName(expected.quantity)}});
    for (const ConstantColumn& column : constants) lines.Field(column.value);
    lines.End();
  }
  return lines.Take();
}

}  // namespace mvsim
