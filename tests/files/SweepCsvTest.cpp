// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a sweep and the merge of its shards: the exact lines, the merge giving the unsharded
// bytes from shards in any order, and every refusal of the merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sweep/Sweep.h"
#include "core/theory/Quantities.h"
#include "files/SpeciationCsv.h"
#include "files/SweepCsv.h"
#include "files/SweepMerge.h"

namespace mvsim::files {
namespace {

TEST(SweepCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* field;
  };
  // A comma, a double quote, a line feed or a carriage return brings the quotes on, and a quote
  // inside is doubled. Blanks do not, not even a leading one, and an empty text stays an empty
  // field.
  const Case kCases[] = {
      {"2.2", "2.2"},
      {"Diradical (MV+d)2 / 2", "Diradical (MV+d)2 / 2"},
      {" 3", " 3"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"", ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(CsvField(row.text), row.field);
  }
}

// B = 1 and V = 2: three molecular and three branch species rows per point, then three rows of
// branches by radicals, two of molecules by unpaired spins and their mean, two of molecules by pairs
// and their mean.
constexpr std::size_t kRowsPerPoint = 15;

// The shape must stay at one branch and two units: the row count per point, the literal rows and
// the line numbers in the messages below all follow from it. The points are texts, kept as typed,
// because the CSV repeats them in its first column.
sweep::SweepRequest Request(std::vector<std::string> points, std::int32_t samples = 3) {
  sweep::SweepRequest request;
  request.shape.molecules = 100;
  request.shape.branches = 1;
  request.shape.units = 2;
  request.samples = samples;
  request.points = std::move(points);
  return request;
}

// A point whose every row has made-up numbers, measured by a series of `source` or, without one, the
// theory alone. The means per molecule, at most 1 here, are a hundredth of the percentages.
sweep::PointResult Point(std::size_t number, const std::string& electrons,
                         std::optional<random::RandomSourceKind> source = random::RandomSourceKind::kClassic) {
  // The point's number shifts its mean, so rows of different points differ in more than their
  // TN_Rad: point 0 has the mean 0.1 percent and point 1 has 1.1.
  const double x = static_cast<double>(number);
  sweep::PointResult point{number, electrons, {}, {}, source};
  for (theory::QuantityRow row : theory::QuantityRowsOf(1, 2)) {
    // The merge refuses a mean per molecule above 1 for one branch, so rows in another unit than
    // percent are scaled down. For point 1 that gives 1.1 * 0.01, which a double holds as
    // 0.011000000000000001, the text expected further down.
    const double scale = theory::UnitName(row.quantity) == "percent" ? 1 : 0.01;
    row.expected = 45 * scale;
    row.expectedSigma = 2.5e-31 * scale;
    std::optional<theory::MeasuredRow> measured;
    // The order is mean, sigma and standard error, so a percent row reads 0.3333333333333333 and
    // 0.08333333333333333 in the columns sigma_percent and sem.
    if (source) measured = theory::MeasuredRow{(0.1 + x) * scale, scale / 3, scale / 12};
    point.quantities.push_back({row, measured, std::nullopt});
  }
  // One row alone gets a z, the second of the point. The others show that a missing z is an empty
  // field, and the text ",-0.5," marks the second row of a point for the damage tests.
  if (source) point.quantities[1].z = -0.5;
  return point;
}

TEST(SweepCsv, OneLinePerPointQuantityAndClassWithShortestNumbers) {
  const sweep::SweepRequest request = Request({"0", "0.5"});
  const std::string file = FormatSweep({Point(0, "0"), Point(1, "0.5")}, request);
  // The first eleven columns are those of the first layout, compare's columns after z follow them.
  const std::string first =
      "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
      "branches,units,quantity,denominator,class,sem,seed,random_source,unit\n"
      "0,PtCl2bpy-(MV2+)2(MV+d)0,0.1,0.3333333333333333,45,2.5e-31,,3,100,1,2,molecules_by_radicals,molecules,0,"
      "0.08333333333333333,0,classic,percent\n"
      "0,PtCl2bpy-(MV2+)1(MV+d)1,0.1,0.3333333333333333,45,2.5e-31,-0.5,3,100,1,2,molecules_by_radicals,molecules,1,"
      "0.08333333333333333,0,classic,percent\n";
  // Compares the header and the first two rows as one text, so a moved column, a changed digit or
  // an extra line between them fails here.
  EXPECT_EQ(file.substr(0, first.size()), first);
  EXPECT_EQ(SweepHeader(), file.substr(0, file.find('\n') + 1));
  EXPECT_EQ(FirstLayoutSweepHeader(),
            "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
            "branches,units\n");
  // Each text begins with a line feed, which ties it to the start of a line. Those that run on
  // into a second line also prove the order: the branch rows come straight after the last sites
  // row, and the pair rows straight after the mean of the unpaired spins.
  for (const char* line :
       {"\n0.5,Diradical (MV+d)2 / 2,1.1,0.3333333333333333,45,2.5e-31,,3,100,1,2,sites_by_kind,sites,2,"
        "0.08333333333333333,0,classic,percent\n",
        // The new quantities follow the run table's rows of each point, their means without a class.
        "\n0.5,Diradical (MV+d)2 / 2,1.1,0.3333333333333333,45,2.5e-31,,3,100,1,2,sites_by_kind,sites,2,"
        "0.08333333333333333,0,classic,percent\n"
        "0.5,Branches with 0 radicals (% of branches),1.1,0.3333333333333333,45,2.5e-31,,3,100,1,2,"
        "branches_by_radicals,branches,0,0.08333333333333333,0,classic,percent\n",
        "\n0.5,Unpaired spins per molecule (mean over molecules),0.011000000000000001,0.0033333333333333335,0.45,"
        "2.5e-33,,3,100,1,2,unpaired_per_molecule,molecules,,0.0008333333333333334,0,classic,per_molecule\n"
        "0.5,Molecules with 0 radical pairs (% of molecules),"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
  // One header and 15 rows for each of two points make 31 line feeds. Together with the check that
  // the file ends in one, this means 31 lines, the last of them closed.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + 2 * kRowsPerPoint);
  EXPECT_EQ(file.find('\r'), std::string::npos);
  EXPECT_EQ(file.back(), '\n');

  // The seed and source of the series are named on every row; a point of the theory alone names no
  // series at all and counts 0 samples.
  sweep::SweepRequest seeded = request;
  // The largest seed that fits 32 bits; a signed conversion on the way to the text would show it
  // as -1.
  seeded.seed = 4294967295u;
  EXPECT_NE(FormatSweepPoint(Point(0, "0", random::RandomSourceKind::kPhilox), seeded)
                .find(",molecules_by_radicals,molecules,0,0.08333333333333333,4294967295,philox,percent\n"),
            std::string::npos);
  // The request still asks for 3 samples here, yet the row must say 0 and leave seed and source
  // empty: these columns follow what the point holds, not what the request asked for.
  const std::string theory = FormatSweepPoint(Point(0, "0", std::nullopt), seeded);
  EXPECT_EQ(theory.substr(0, theory.find('\n') + 1),
            "0,PtCl2bpy-(MV2+)2(MV+d)0,,,45,2.5e-31,,0,100,1,2,molecules_by_radicals,molecules,0,,,,percent\n");
  // A mean has no class, so with sem, seed and source also empty there are four empty fields in a
  // row between the denominator and the unit.
  EXPECT_NE(theory.find("\n0,Radical pairs per molecule (mean over molecules),,,0.45,2.5e-33,,0,100,1,2,"
                        "pairs_per_molecule,molecules,,,,,per_molecule\n"),
            std::string::npos);
}

// The titration the speciation window exports: a computed point as the sweep writes it, with the
// TN_Rad as the window names it, and a point not computed as a sweep of the theory alone writes it.
TEST(TitrationCsv, ComputedPointsAsTheSweepWritesThemAndTheOthersAsTheTheoryAlone) {
  const sweep::SweepRequest request = Request({"0.5", "1", "1.5"});
  ActionMonitor observer;
  const std::vector<sweep::PointResult> series = sweep::RunSweep(request, observer);
  sweep::SweepRequest theoryAlone = request;
  // With 0 samples the sweep gives the expected values without a series, which is the reference
  // for the point passed as null below.
  theoryAlone.samples = 0;
  const std::vector<sweep::PointResult> theory = sweep::RunSweep(theoryAlone, observer);
  // A copy of the third point whose own TN_Rad is spelled with a comma. The export must use the
  // name given beside the pointer, "1.5"; taking the point's own text would give a quoted "1,5"
  // and break the comparison.
  sweep::PointResult typedWithAComma = series[2];
  typedWithAComma.electrons = "1,5";
  EXPECT_EQ(TitrationCsv(request, {{"0.5", &series[0]}, {"1", nullptr}, {"1.5", &typedWithAComma}}),
            SweepHeader() + FormatSweepPoint(series[0], request) + FormatSweepPoint(theory[1], request) +
                FormatSweepPoint(series[2], request));
  // Makes sure the reference row really has empty mean and sigma fields; otherwise the comparison
  // above could pass with measured numbers in the row of a point that was not computed.
  EXPECT_NE(FormatSweepPoint(theory[1], request).find(",,,"), std::string::npos);
  // 2.5 is none of the three points of the request, and the export throws instead of writing a row
  // for it.
  EXPECT_THROW(TitrationCsv(request, {{"2.5", nullptr}}), std::invalid_argument);
}

// The shard files of a 5-point sweep split K ways, and the unsharded file.
struct Split {
  std::string whole;
  // Shard i of the split stands at index i under the name "part<i>.csv", the name the refusal
  // messages quote.
  std::vector<ShardFile> shards;
};

// The points are made once and then both formatted whole and dealt out to the shards, so a
// difference after merging can come only from writing or merging the shards, not from the numbers.
Split SplitInto(std::int32_t count, std::vector<std::string> points = {"0", "0.5", "1", "1.5", "2"},
                std::uint32_t seed = 0, random::RandomSourceChoice source = random::RandomSourceChoice::kAuto,
                std::int32_t samples = 3) {
  sweep::SweepRequest request = Request(std::move(points), samples);
  request.seed = seed;
  request.source = source;
  std::optional<random::RandomSourceKind> drawn;
  if (samples > 0) {
    // The points must carry the source that the request's choice leads to, since every row names
    // it. Here each choice but philox counts as classic, and a sweep of 0 samples has no source at
    // all.
    drawn = source == random::RandomSourceChoice::kPhilox ? random::RandomSourceKind::kPhilox
                                                          : random::RandomSourceKind::kClassic;
  }
  std::vector<sweep::PointResult> all;
  for (std::size_t p = 0; p < request.points.size(); ++p) all.push_back(Point(p, request.points[p], drawn));
  // The whole file is formatted before the loop sets a shard on the request, so it is the text of
  // the unsharded sweep.
  Split split{FormatSweep(all, request), {}};
  for (std::int32_t index = 0; index < count; ++index) {
    request.shard = {index, count};
    std::vector<sweep::PointResult> mine;
    // Points are dealt out in turn: of five points split two ways, shard 0/2 gets 0, 2 and 4 and
    // shard 1/2 gets 1 and 3. The expected messages about overlaps and gaps depend on this.
    for (const std::size_t p : sweep::ShardPoints(all.size(), request.shard)) mine.push_back(all[p]);
    split.shards.push_back({"part" + std::to_string(index) + ".csv", FormatSweepShard(mine, request)});
  }
  return split;
}

TEST(SweepMerge, ShardsInAnyOrderGiveTheUnshardedBytes) {
  // The range runs from a single shard holding everything to six shards for five points, where
  // shard 5/6 has no point and must still merge.
  for (std::int32_t count = 1; count <= 6; ++count) {
    SCOPED_TRACE(count);
    Split split = SplitInto(count);
    EXPECT_EQ(MergeShards(split.shards), split.whole);
    std::reverse(split.shards.begin(), split.shards.end());
    EXPECT_EQ(MergeShards(split.shards), split.whole);
  }
  const Split three = SplitInto(3);
  EXPECT_EQ(three.shards[1].content.substr(0, three.shards[1].content.find('\n') + 1),
            "# mvsim-batch sweep shard 1/3; molecules 100; branches 1; units 2; samples 3; electrons 0,0.5,1,1.5,2\n");
  // Shards of different splits of the same sweep join as well when they hold each point once.
  const Split two = SplitInto(2);
  const Split four = SplitInto(4);
  // Shard 0/2 brings points 0, 2 and 4, shard 1/4 brings point 1 and shard 3/4 brings point 3, so
  // each of the five is there once although the shard counts differ.
  EXPECT_EQ(MergeShards({two.shards[0], four.shards[1], four.shards[3]}), two.whole);
  // Points typed with blanks and repeated points are kept as typed.
  const Split typed = SplitInto(2, {" 1", "1", "1"});
  EXPECT_EQ(MergeShards(typed.shards), typed.whole);
  // A seed or a source other than the default is named in the shard line, and shards of one join.
  const Split seeded = SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 7, random::RandomSourceChoice::kPhilox);
  EXPECT_EQ(seeded.shards[0].content.substr(0, seeded.shards[0].content.find('\n') + 1),
            "# mvsim-batch sweep shard 0/2; molecules 100; branches 1; units 2; samples 3; seed 7; random source "
            "philox; electrons 0,0.5,1,1.5,2\n");
  EXPECT_EQ(MergeShards(seeded.shards), seeded.whole);
  // Shards of a sweep of the theory alone join as well.
  const Split theory = SplitInto(3, {"0", "0.5", "1", "1.5", "2"}, 0, random::RandomSourceChoice::kAuto, 0);
  EXPECT_EQ(MergeShards(theory.shards), theory.whole);
}

// The same shard as the first layout wrote it: the first eleven fields of the run table's rows.
ShardFile FirstLayout(const ShardFile& shard) {
  std::istringstream lines{shard.content};
  std::string line;
  std::getline(lines, line);
  ShardFile old{shard.name, line + '\n' + FirstLayoutSweepHeader()};
  // Reads the present header only to drop it; the header of the first layout is already in the
  // result.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const bool runTable =
        line.find(",molecules_by_radicals,") != std::string::npos || line.find(",sites_by_kind,") != std::string::npos;
    if (!runTable) continue;
    std::size_t end = 0;
    // Steps to the eleventh comma, so the cut keeps eleven fields without a trailing comma.
    // Counting bare commas works because the labels of the run table's rows contain none and so
    // are not quoted.
    for (int field = 0; field < 11; ++field) end = line.find(',', end + 1);
    old.content += line.substr(0, end) + '\n';
  }
  return old;
}

TEST(SweepMerge, RefusesWhatDoesNotMakeOneWholeSweep) {
  const Split two = SplitInto(2);
  const Split theoryOnly = SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 0, random::RandomSourceChoice::kAuto, 0);
  const Split three = SplitInto(3);
  // The file with the first (or every) `from` replaced by `to`.
  const auto with = [](ShardFile file, const std::string& from, const std::string& to, bool all = false) {
    for (std::size_t at = file.content.find(from); at != std::string::npos; at = file.content.find(from, at)) {
      file.content.replace(at, from.size(), to);
      if (!all) break;
      // Continues behind the inserted text; a replacement that contains the searched text would
      // otherwise be found again without end.
      at += to.size();
    }
    return file;
  };
  const ShardFile cut{"cut.csv", two.shards[1].content.substr(0, two.shards[1].content.size() - 10)};
  const ShardFile longer{"longer.csv", two.shards[1].content + "2,x,0,0,0,0,,3,100,1,2\n"};
  // Both the shard line and every row change, so the file agrees with itself and the refusal has
  // to come from comparing it with the other shard.
  const ShardFile otherMolecules =
      with(with(two.shards[1], "molecules 100", "molecules 200"), ",3,100,1,2,", ",3,200,1,2,", true);
  // Shard 1/2 holds points 1 and 3, so changing or dropping point 4 in its shard line leaves its
  // rows valid. The difference shows only against the list of points in the other shard.
  const ShardFile otherPoints = with(two.shards[1], "electrons 0,0.5,1,1.5,2", "electrons 0,0.5,1,1.5,2.5");
  const ShardFile fewerPoints = with(two.shards[1], "electrons 0,0.5,1,1.5,2", "electrons 0,0.5,1,1.5");
  const ShardFile changedLine = with(two.shards[1], "\n0.5,", "\n0.6,");
  const ShardFile otherSamples = with(two.shards[1], ",3,100,1,2,", ",4,100,1,2,");
  struct Case {
    const char* name;
    std::vector<ShardFile> files;
    const char* message;
  };
  // The messages are parts of the expected text. In the case of overlapping splits, shard 0/2
  // shares point 4 with shard 1/3 and point 2 with shard 2/3, while point 3 is in none of the
  // files; the text expected is the overlap of the first two files.
  const std::vector<Case> kCases = {
      {"no files", {}, "There are no shard files to merge"},
      {"the unsharded file",
       {{"sweep.csv", two.whole}},
       "\"sweep.csv\" is not a whole shard file of mvsim-batch sweep: its first line does not say"},
      {"empty file", {{"empty.csv", ""}}, "\"empty.csv\" is not a whole shard file of mvsim-batch sweep: it has no"},
      {"cut short",
       {two.shards[0], cut},
       "\"cut.csv\" is not a whole shard file of mvsim-batch sweep: it ends before line 32, the lines of point 3 "
       "(TN_Rad 1.5) are missing or cut"},
      {"goes on", {two.shards[0], longer}, "\"longer.csv\" is not a whole shard file of mvsim-batch sweep: it goes on"},
      {"a changed line",
       {two.shards[0], changedLine},
       "\"part1.csv\" is not a whole shard file of mvsim-batch sweep: line 3 is not a line of point 1 (TN_Rad 0.5)"},
      {"a line of other samples", {two.shards[0], otherSamples}, "line 3 is not a line of point 1"},
      {"other molecules",
       {two.shards[0], otherMolecules},
       "\"part0.csv\" and \"part1.csv\" are shards of different sweeps: molecules 100 and 200"},
      {"other points",
       {two.shards[0], otherPoints},
       "\"part0.csv\" and \"part1.csv\" are shards of different sweeps: point 4 is TN_Rad 2 and 2.5"},
      {"fewer points", {two.shards[0], fewerPoints}, "different sweeps: 5 and 4 TN_Rad points"},
      {"another seed",
       {two.shards[0], SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 3).shards[1]},
       "\"part0.csv\" and \"part1.csv\" are shards of different sweeps: seed 0 and 3"},
      {"another source",
       {SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 3, random::RandomSourceChoice::kClassic).shards[0],
        SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 3, random::RandomSourceChoice::kPhilox).shards[1]},
       "are shards of different sweeps: random source classic and philox"},
      {"one shard twice",
       {two.shards[0], two.shards[1], two.shards[0]},
       "The shards overlap: points 0, 2 and 4 (TN_Rad 0, 1 and 2) are in both \"part0.csv\" (shard 0/2) and "
       "\"part0.csv\" (shard 0/2)"},
      {"splits that overlap",
       {two.shards[0], three.shards[1], three.shards[2]},
       "The shards overlap: point 4 (TN_Rad 2) is in both \"part0.csv\" (shard 0/2) and \"part1.csv\" (shard 1/3)"},
      {"one shard missing",
       {three.shards[0], three.shards[2]},
       "The shards leave out points 1 and 4 (TN_Rad 0.5 and 2); shard 1/3 computes them"},
      {"two shards missing",
       {three.shards[1]},
       "The shards leave out points 0, 2 and 3 (TN_Rad 0, 1 and 1.5); shards 0/3 and 2/3 compute them"},
      {"one point missing from mixed splits",
       {two.shards[0], SplitInto(4).shards[1]},
       "The shards leave out point 3 (TN_Rad 1.5)"},
      {"a shard of the first layout",
       {two.shards[0], FirstLayout(two.shards[1])},
       "\"part1.csv\" was written by an older mvsim in the old layout of the sweep's CSV (one line per point and "
       "species, without the columns quantity, denominator, class, sem, seed, random_source and unit), which this "
       "mvsim does not merge; run shard 1/2 again with this mvsim"},
      {"a shard of a theory-only sweep beside one with series",
       {two.shards[0], theoryOnly.shards[1]},
       "are shards of different sweeps: samples 3 and 0"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Only MergeRefused is caught, so an exception of another type fails the test. A merge that
    // goes through is recorded as a failure and the remaining cases still run.
    try {
      MergeShards(row.files);
      ADD_FAILURE() << "merged";
    } catch (const MergeRefused& refused) {
      const std::string message = refused.what();
      EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
  }
}

TEST(SweepMerge, RefusesADamagedRowWithItsFileLineAndField) {
  const Split two = SplitInto(2);
  const std::string& good = two.shards[1].content;
  // Line 3 is the first of point 1 (TN_Rad 0.5); line 4 the next.
  const std::string line3 =
      "0.5,PtCl2bpy-(MV2+)2(MV+d)0,1.1,0.3333333333333333,45,2.5e-31,,3,100,1,2,molecules_by_radicals,molecules,0,"
      "0.08333333333333333,0,classic,percent\n";
  const std::string line4 =
      "0.5,PtCl2bpy-(MV2+)1(MV+d)1,1.1,0.3333333333333333,45,2.5e-31,-0.5,3,100,1,2,molecules_by_radicals,molecules,"
      "1,0.08333333333333333,0,classic,percent\n";
  // The damage below is done by searching for these two lines. If they were not in the shard next
  // to each other, the replacement would throw on a position not found, so the test stops here
  // first.
  ASSERT_NE(good.find(line3 + line4), std::string::npos);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string damaged = good;
    damaged.replace(damaged.find(from), from.size(), to);
    return damaged;
  };
  // The shard with field `field` (from 1) of line `number` (from 1) replaced; no field here is quoted.
  const auto withField = [](std::string content, std::size_t number, std::size_t field, const std::string& text) {
    std::size_t start = 0;
    for (std::size_t line = 1; line < number; ++line) start = content.find('\n', start) + 1;
    for (std::size_t f = 1; f < field; ++f) start = content.find(',', start) + 1;
    // The field ends at a comma or at the line feed, so the last field, 18, works as well. For an
    // empty field the end equals the start and the text is simply inserted, as for the class of a
    // mean.
    const std::size_t end = content.find_first_of(",\n", start);
    return content.replace(start, end - start, text);
  };
  const auto inLine3 = [&](std::size_t field, const std::string& text) { return withField(good, 3, field, text); };
  // Line 14 is the mean of unpaired spins per molecule of point 1, at most 1 for one branch.
  const std::string kSpins = "line 14 is not a line of point 1 (TN_Rad 0.5) of this sweep: ";
  // Its shard line says 0 samples, so the measured fields, the seed and the source must be empty,
  // and a value that would be valid in a measured sweep is refused.
  const std::string theory =
      SplitInto(2, {"0", "0.5", "1", "1.5", "2"}, 0, random::RandomSourceChoice::kAuto, 0).shards[1].content;
  const auto withMean = [&](const std::string& mean) { return replaced(",1.1,0.333", "," + mean + ",0.333"); };
  const std::string kPoint = "line 3 is not a line of point 1 (TN_Rad 0.5) of this sweep: ";
  struct Case {
    const char* name;
    std::string content;
    std::string message;  // after "\"part1.csv\" is not a whole shard file of mvsim-batch sweep: "
  };
  // A number must be in range and also spelled as the sweep writes it: "1.10" equals 1.1 but would
  // change the merged bytes, so it is refused. The text with a NUL byte is built with its length
  // of 3, as it would otherwise end at the NUL, and the message shows that byte as \x00.
  const Case kCases[] = {
      {"NaN", withMean("NaN"), kPoint + "field 3 (mean_percent) is \"NaN\", not a number from 0 to 100"},
      {"infinity", withMean("inf"), kPoint + "field 3 (mean_percent) is \"inf\", not a number from 0 to 100"},
      {"beyond a double", withMean("1e999"),
       kPoint + "field 3 (mean_percent) is \"1e999\", not a number from 0 to 100"},
      {"a word", withMean("hello"), kPoint + "field 3 (mean_percent) is \"hello\", not a number from 0 to 100"},
      {"empty", withMean(""), kPoint + "field 3 (mean_percent) is \"\", not a number from 0 to 100"},
      {"a NUL byte",
       withMean(std::string{"1\0"
                            "1",
                            3}),
       kPoint + "field 3 (mean_percent) is \"1\\x001\", not a number from 0 to 100"},
      {"negative", withMean("-1"), kPoint + "field 3 (mean_percent) is \"-1\", not a number from 0 to 100"},
      {"above 100", withMean("100.5"), kPoint + "field 3 (mean_percent) is \"100.5\", not a number from 0 to 100"},
      {"not as the sweep writes it", withMean("1.10"),
       kPoint + "field 3 (mean_percent) is \"1.10\", not a number from 0 to 100"},
      {"a sigma that is no number", replaced(",0.3333333333333333,45,", ",x,45,"),
       kPoint + "field 4 (sigma_percent) is \"x\", not a number from 0 to 100"},
      {"a z that is no number", replaced(",-0.5,", ",nan,"),
       "line 4 is not a line of point 1 (TN_Rad 0.5) of this sweep: field 7 (z) is \"nan\", neither empty nor a "
       "finite number"},
      {"swapped rows", replaced(line3 + line4, line4 + line3),
       kPoint + "field 2 (species) is \"PtCl2bpy-(MV2+)1(MV+d)1\", not \"PtCl2bpy-(MV2+)2(MV+d)0\""},
      {"a copied row", replaced(line3 + line4, line3 + line3),
       "line 4 is not a line of point 1 (TN_Rad 0.5) of this sweep: field 2 (species) is "
       "\"PtCl2bpy-(MV2+)2(MV+d)0\", not \"PtCl2bpy-(MV2+)1(MV+d)1\""},
      {"a changed label", replaced("\n0.5,Monoradical MV+d,", "\n0.5,Monoradical MV+,"),
       "line 7 is not a line of point 1 (TN_Rad 0.5) of this sweep: field 2 (species) is \"Monoradical MV+\", not "
       "\"Monoradical MV+d\""},
      {"an extra column", replaced(line3, line3.substr(0, line3.size() - 1) + ",7\n"),
       kPoint + "it has 19 fields, not 18"},
      {"another quantity", inLine3(12, "branches_by_radicals"),
       kPoint + "field 12 (quantity) is \"branches_by_radicals\", not \"molecules_by_radicals\""},
      {"another denominator", inLine3(13, "sites"), kPoint + "field 13 (denominator) is \"sites\", not \"molecules\""},
      {"another class", inLine3(14, "1"), kPoint + "field 14 (class) is \"1\", not \"0\""},
      {"a class as a decimal", inLine3(14, "0.0"), kPoint + "field 14 (class) is \"0.0\", not \"0\""},
      {"a negative sem", inLine3(15, "-1"), kPoint + "field 15 (sem) is \"-1\", not a number from 0 to 100"},
      {"no sem", inLine3(15, ""), kPoint + "field 15 (sem) is \"\", not a number from 0 to 100"},
      {"another seed", inLine3(16, "8"), kPoint + "field 16 (seed) is \"8\", not \"0\""},
      {"an unknown source", inLine3(17, "mt19937"),
       kPoint + "field 17 (random_source) is \"mt19937\", neither classic nor philox"},
      {"another unit", inLine3(18, "permille"), kPoint + "field 18 (unit) is \"permille\", not \"percent\""},
      {"spins per molecule above the branches", withField(good, 14, 3, "1.5"),
       kSpins + "field 3 (mean_percent) is \"1.5\", not a number from 0 to 1"},
      {"a class for a mean", withField(good, 14, 14, "0"), kSpins + "field 14 (class) is \"0\", not \"\""},
      {"a mean in a sweep of the theory alone", withField(theory, 3, 3, "1"),
       kPoint + "field 3 (mean_percent) is \"1\", not \"\""},
      {"a source in a sweep of the theory alone", withField(theory, 14, 17, "classic"),
       kSpins + "field 17 (random_source) is \"classic\", not \"\""},
      {"a line beyond the bound", replaced(line3, std::string(kLongestShardLine + 1, '0') + "\n"),
       "line 3 is longer than 1048576 bytes"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    try {
      // The first shard is intact, so the refusal can only be about the second file.
      MergeShards({two.shards[0], {"part1.csv", row.content}});
      ADD_FAILURE() << "merged";
    } catch (const MergeRefused& refused) {
      // The whole message is compared here, not a part of it, so file, line, field and the
      // accepted values must all be named exactly.
      EXPECT_EQ(std::string{refused.what()},
                "\"part1.csv\" is not a whole shard file of mvsim-batch sweep: " + row.message);
    }
  }
}

TEST(SweepMerge, LongListsOfPointsAreShortened) {
  std::vector<std::string> points;
  for (int p = 0; p < 30; ++p) points.push_back(std::to_string(p));
  // Shard 0/10 has points 0, 10 and 20, which leaves 27 of the 30 out: eight are listed and 19
  // counted. The nine shards that compute them are all named.
  const Split split = SplitInto(10, points);
  try {
    MergeShards({split.shards[0]});
    ADD_FAILURE() << "merged";
  } catch (const MergeRefused& refused) {
    EXPECT_EQ(std::string{refused.what()},
              "The shards leave out points 1, 2, 3, 4, 5, 6, 7, 8 and 19 more (TN_Rad 1, 2, 3, 4, 5, 6, 7, 8 and 19 "
              "more); shards 1/10, 2/10, 3/10, 4/10, 5/10, 6/10, 7/10, 8/10 and 9/10 compute them");
  }
}

}  // namespace
}  // namespace mvsim::files
