// The CSV of a sweep and the merge of its shards: the exact lines, the merge giving the unsharded
// bytes from shards in any order, and every refusal of the merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sweep/Sweep.h"
#include "files/SweepCsv.h"
#include "files/SweepMerge.h"

namespace mvsim {
namespace {

TEST(SweepCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* field;
  };
  const Case kCases[] = {
      {"2.2", "2.2"},          {"Diradical (MV+d)2 / 2", "Diradical (MV+d)2 / 2"},
      {" 3", " 3"},            {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},   {"", ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(CsvField(row.text), row.field);
  }
}

// B = 1 and V = 2: three molecular and three branch species rows per point.
sweep::SweepRequest Request(std::vector<std::string> points) {
  sweep::SweepRequest request;
  request.molecules = 100;
  request.branches = 1;
  request.units = 2;
  request.samples = 3;
  request.points = std::move(points);
  return request;
}

sweep::PointResult Point(std::size_t number, const std::string& electrons) {
  const double x = static_cast<double>(number);
  sweep::PointResult point{number, electrons, {}, {}};
  for (const char* label : {"PtCl2bpy-(MV2+)2(MV+d)0", "PtCl2bpy-(MV2+)1(MV+d)1", "PtCl2bpy-(MV2+)0(MV+d)2",
                            "Non-reduced MV2+", "Monoradical MV+d", "Diradical (MV+d)2 / 2"}) {
    point.rows.push_back({label, 0.1 + x, 1.0 / 3, 45, 2.5e-31, std::nullopt});
  }
  point.rows[1].Z = -0.5;
  return point;
}

TEST(SweepCsv, OneLinePerPointAndSpeciesRowWithShortestNumbers) {
  const sweep::SweepRequest request = Request({"0", "0.5"});
  const std::string file = FormatSweep({Point(0, "0"), Point(1, "0.5")}, request);
  const std::string first =
      "electrons,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,samples,molecules,"
      "branches,units\n"
      "0,PtCl2bpy-(MV2+)2(MV+d)0,0.1,0.3333333333333333,45,2.5e-31,,3,100,1,2\n"
      "0,PtCl2bpy-(MV2+)1(MV+d)1,0.1,0.3333333333333333,45,2.5e-31,-0.5,3,100,1,2\n";
  EXPECT_EQ(file.substr(0, first.size()), first);
  EXPECT_NE(file.find("\n0.5,Diradical (MV+d)2 / 2,1.1,0.3333333333333333,45,2.5e-31,,3,100,1,2\n"), std::string::npos);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + 2 * 6);
  EXPECT_EQ(file.find('\r'), std::string::npos);
  EXPECT_EQ(file.back(), '\n');
}

// The shard files of a 5-point sweep split K ways, and the unsharded file.
struct Split {
  std::string whole;
  std::vector<ShardFile> shards;
};

Split SplitInto(std::int32_t count, std::vector<std::string> points = {"0", "0.5", "1", "1.5", "2"}) {
  sweep::SweepRequest request = Request(std::move(points));
  std::vector<sweep::PointResult> all;
  for (std::size_t p = 0; p < request.points.size(); ++p) all.push_back(Point(p, request.points[p]));
  Split split{FormatSweep(all, request), {}};
  for (std::int32_t index = 0; index < count; ++index) {
    request.shard = {index, count};
    std::vector<sweep::PointResult> mine;
    for (const std::size_t p : sweep::ShardPoints(all.size(), request.shard)) mine.push_back(all[p]);
    split.shards.push_back({"part" + std::to_string(index) + ".csv", FormatSweepShard(mine, request)});
  }
  return split;
}

TEST(SweepMerge, ShardsInAnyOrderGiveTheUnshardedBytes) {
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
  EXPECT_EQ(MergeShards({two.shards[0], four.shards[1], four.shards[3]}), two.whole);
  // Points typed with blanks and repeated points are kept as typed.
  const Split typed = SplitInto(2, {" 1", "1", "1"});
  EXPECT_EQ(MergeShards(typed.shards), typed.whole);
}

TEST(SweepMerge, RefusesWhatDoesNotMakeOneWholeSweep) {
  const Split two = SplitInto(2);
  const Split three = SplitInto(3);
  // The file with the first (or every) `from` replaced by `to`.
  const auto with = [](ShardFile file, const std::string& from, const std::string& to, bool all = false) {
    for (std::size_t at = file.content.find(from); at != std::string::npos; at = file.content.find(from, at)) {
      file.content.replace(at, from.size(), to);
      if (!all) break;
      at += to.size();
    }
    return file;
  };
  const ShardFile cut{"cut.csv", two.shards[1].content.substr(0, two.shards[1].content.size() - 10)};
  const ShardFile longer{"longer.csv", two.shards[1].content + "2,x,0,0,0,0,,3,100,1,2\n"};
  const ShardFile otherMolecules =
      with(with(two.shards[1], "molecules 100", "molecules 200"), ",3,100,1,2\n", ",3,200,1,2\n", true);
  const ShardFile otherPoints = with(two.shards[1], "electrons 0,0.5,1,1.5,2", "electrons 0,0.5,1,1.5,2.5");
  const ShardFile fewerPoints = with(two.shards[1], "electrons 0,0.5,1,1.5,2", "electrons 0,0.5,1,1.5");
  const ShardFile changedLine = with(two.shards[1], "\n0.5,", "\n0.6,");
  const ShardFile otherSamples = with(two.shards[1], ",3,100,1,2\n", ",4,100,1,2\n");
  struct Case {
    const char* name;
    std::vector<ShardFile> files;
    const char* message;
  };
  const std::vector<Case> kCases = {
      {"no files", {}, "There are no shard files to merge"},
      {"the unsharded file", {{"sweep.csv", two.whole}},
       "\"sweep.csv\" is not a whole shard file of mvsim-batch sweep: its first line does not say"},
      {"empty file", {{"empty.csv", ""}}, "\"empty.csv\" is not a whole shard file of mvsim-batch sweep: it has no"},
      {"cut short", {two.shards[0], cut},
       "\"cut.csv\" is not a whole shard file of mvsim-batch sweep: it ends before line 14, the lines of point 3 "
       "(TN_Rad 1.5) are missing or cut"},
      {"goes on", {two.shards[0], longer}, "\"longer.csv\" is not a whole shard file of mvsim-batch sweep: it goes on"},
      {"a changed line", {two.shards[0], changedLine},
       "\"part1.csv\" is not a whole shard file of mvsim-batch sweep: line 3 is not a line of point 1 (TN_Rad 0.5)"},
      {"a line of other samples", {two.shards[0], otherSamples}, "line 3 is not a line of point 1"},
      {"other molecules", {two.shards[0], otherMolecules},
       "\"part0.csv\" and \"part1.csv\" are shards of different sweeps: molecules 100 and 200"},
      {"other points", {two.shards[0], otherPoints},
       "\"part0.csv\" and \"part1.csv\" are shards of different sweeps: point 4 is TN_Rad 2 and 2.5"},
      {"fewer points", {two.shards[0], fewerPoints}, "different sweeps: 5 and 4 TN_Rad points"},
      {"one shard twice", {two.shards[0], two.shards[1], two.shards[0]},
       "The shards overlap: points 0, 2 and 4 (TN_Rad 0, 1 and 2) are in both \"part0.csv\" (shard 0/2) and "
       "\"part0.csv\" (shard 0/2)"},
      {"splits that overlap", {two.shards[0], three.shards[1], three.shards[2]},
       "The shards overlap: point 4 (TN_Rad 2) is in both \"part0.csv\" (shard 0/2) and \"part1.csv\" (shard 1/3)"},
      {"one shard missing", {three.shards[0], three.shards[2]},
       "The shards leave out points 1 and 4 (TN_Rad 0.5 and 2); shard 1/3 computes them"},
      {"two shards missing", {three.shards[1]},
       "The shards leave out points 0, 2 and 3 (TN_Rad 0, 1 and 1.5); shards 0/3 and 2/3 compute them"},
      {"one point missing from mixed splits", {two.shards[0], SplitInto(4).shards[1]},
       "The shards leave out point 3 (TN_Rad 1.5)"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    try {
      MergeShards(row.files);
      ADD_FAILURE() << "merged";
    } catch (const MergeRefused& refused) {
      const std::string message = refused.what();
      EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
  }
}

TEST(SweepMerge, LongListsOfPointsAreShortened) {
  std::vector<std::string> points;
  for (int p = 0; p < 30; ++p) points.push_back(std::to_string(p));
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
}  // namespace mvsim
