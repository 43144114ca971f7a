// SPDX-License-Identifier: GPL-3.0-or-later
// TheoryTable and CompareTable: rows of fields joined by TAB or by commas.
#include "files/QuantityTable.h"

#include "core/NumberText.h"
#include "files/CsvField.h"

namespace mvsim::files {
namespace {

// Lines of fields, each field quoted for CSV where it needs to be; labels never hold a TAB.
class Lines {
 public:
  explicit Lines(TableFormat format) : format_{format} {}
  Lines& Field(const std::string& text) {
    // The flag, not the text, decides whether a separator is due: text_ holds the earlier lines
    // too, and a first field may be empty. An empty label followed by 5 must give a separator and
    // then 5, or the later columns would shift left.
    if (!atLineStart_) text_ += format_ == TableFormat::kTsv ? '\t' : ',';
    text_ += format_ == TableFormat::kCsv ? CsvField(text) : text;
    atLineStart_ = false;
    return *this;
  }
  template <typename Texts>
  Lines& Fields(const Texts& fields) {
    for (const auto& field : fields) Field(std::string{field});
    return *this;
  }
  // A braced list cannot be deduced as Texts, so rows written in braces land here. The <> forces
  // the template; a plain Fields(fields) would pick this overload again and recurse without end.
  Lines& Fields(std::initializer_list<std::string> fields) { return Fields<>(fields); }
  void End() {
    text_ += '\n';
    atLineStart_ = true;
  }
  // Moves the text out, so this has to be the last call on a table.
  std::string Take() { return std::move(text_); }

 private:
  TableFormat format_;
  std::string text_;
  bool atLineStart_{true};
};

std::string Number(double value) { return FormatShortest(value); }

}  // namespace

std::string ClassText(const theory::QuantityRow& row) {
  // Tests whether a class is present, not its value: class 0 gives "0", a missing class an empty
  // text.
  return row.classNumber ? FormatInteger(*row.classNumber) : std::string{};
}

std::string TheoryTable(const std::vector<theory::QuantityRow>& rows, TableFormat format,
                        const std::vector<ConstantColumn>& constants) {
  Lines lines{format};
  lines.Fields({"species", "expected_percent", "sigma_percent", "quantity", "denominator", "class", "unit"});
  for (const ConstantColumn& column : constants) lines.Field(column.name);
  lines.End();
  for (const theory::QuantityRow& row : rows) {
    // These seven fields follow the order of the header names above; nothing checks the match, so
    // a column added or moved has to change in both lists.
    lines.Fields({row.label, Number(row.expected), Number(row.expectedSigma), std::string{QuantityName(row.quantity)},
                  std::string{DenominatorName(row.quantity)}, ClassText(row), std::string{UnitName(row.quantity)}});
    for (const ConstantColumn& column : constants) lines.Field(column.value);
    lines.End();
  }
  return lines.Take();
}

std::vector<std::string> ComparedFields(const theory::ComparedQuantity& row) {
  const theory::QuantityRow& expected = row.expected;
  // Starts with six fields, so mean and sigma keep their places as empty texts when the row has no
  // measurement. z has its own test because a measured row can still lack it.
  std::vector<std::string> fields{expected.label,
                                  "",
                                  "",
                                  Number(expected.expected),
                                  Number(expected.expectedSigma),
                                  row.z ? Number(*row.z) : std::string{}};
  if (row.measured) {
    fields[1] = Number(row.measured->mean);
    fields[2] = Number(row.measured->sigma);
  }
  return fields;
}

std::vector<std::string> QuantityFields(const theory::ComparedQuantity& row, const SeriesOrigin& origin) {
  const theory::Quantity quantity = row.expected.quantity;
  // The order is that of kQuantityColumns; slots 3 to 5 are sem, seed and random_source, blank
  // until a measurement fills them. The seed stays blank rather than 0, since 0 is a real seed.
  std::vector<std::string> fields{
      std::string{QuantityName(quantity)}, std::string{DenominatorName(quantity)}, ClassText(row.expected), "", "", "",
      std::string{UnitName(quantity)}};
  if (row.measured) {
    fields[3] = Number(row.measured->sem);
    fields[4] = FormatInteger(origin.seed);
    fields[5] = random::RandomSourceKeyword(origin.source);
  }
  return fields;
}

std::string CompareTable(const std::vector<theory::ComparedQuantity>& rows, const SeriesOrigin& origin,
                         TableFormat format, const std::vector<ConstantColumn>& constants) {
  Lines lines{format};
  lines.Fields({"species", "mean_percent", "sigma_percent", "expected_percent", "expected_sigma_percent", "z"})
      .Fields(kQuantityColumns);
  for (const ConstantColumn& column : constants) lines.Field(column.name);
  lines.End();
  for (const theory::ComparedQuantity& row : rows) {
    lines.Fields(ComparedFields(row)).Fields(QuantityFields(row, origin));
    for (const ConstantColumn& column : constants) lines.Field(column.value);
    lines.End();
  }
  return lines.Take();
}

}  // namespace mvsim::files
