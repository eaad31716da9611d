// The JSON file is the transcript document, readable back as written.
#include <filesystem>
#include <fstream>

#include "frame/msg_send.h"
#include "output_fixture.h"
#include "vorn/output/json_writer.h"

namespace {

// Publishes a table with an ordinary and a missing value plus one host message, writes the
// transcript to a file and compares the parsed file with the document in memory. A separate test
// checks how the listing prints numbers.
class JsonTest : public OutputTest {};

TEST_F(JsonTest, WritesTheWholeDocument) {
  double v = 0.1 + 0.2;  // 0.30000000000000004: must survive the file
  void* t = create("data", {attrString(akName, OutputTest::lit("T"))});
  ASSERT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, OutputTest::lit("v")),
                                  attrBinding(&v)}),
            0);
  ASSERT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
  void* h = open(t);
  ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  // The column is bound to v, so changing it here gives the second row a missing value, which the
  // document holds as the text ".A".
  v = missing('A');
  ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  ASSERT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), 0);
  close(h);
  hostMsgIssue(0, 8, {msgCStr("0001F835")});

  const std::string path = (std::filesystem::temp_directory_path() / "vorn_json_test.json").string();
  vorn::writeJson(host().transcript(), path);
  std::ifstream f(path);
  const nlohmann::json back = nlohmann::json::parse(f);
  // The parsed copy is complete by now, so the file can go before the checks, and a failing check
  // leaves nothing behind.
  std::filesystem::remove(path);
  EXPECT_EQ(back, host().transcript().document());
  const nlohmann::json& s = back["steps"][0];
  EXPECT_EQ(s["name"], "test");
  EXPECT_EQ(s["objects"][0]["rows"][0][0].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(s["objects"][0]["rows"][1][0], ".A");
  EXPECT_EQ(s["messages"][0]["number"], 8);

  // A path whose directory does not exist must raise an error, not pass silently.
  EXPECT_THROW(vorn::writeJson(host().transcript(), "/nonexistent-dir/x.json"), std::runtime_error);
}

TEST(ListingNumbers, Format) {
  // The expected texts keep at most eight significant digits without trailing zeros: 0.1 + 0.2
  // prints as 0.3, and 123456789.5, with nine digits before the point, changes to 1.2345679E+08.
  // Small values stay in plain form at 0.00012345679 but 1e-7 becomes 1E-07. Negative zero loses
  // its sign.
  struct Case {
    double v;
    const char* expected;
  } cases[] = {
      {2.5, "2.5"},
      {3.0, "3"},
      {-0.0, "0"},
      {1234567.0, "1234567"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.33333333"},
      {-2.0 / 3.0, "-0.66666667"},
      {123456789.5, "1.2345679E+08"},
      {1e-7, "1E-07"},
      {0.000123456789, "0.00012345679"},
      {2.5e15, "2.5E+15"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::formatNumber(c.v), c.expected) << c.v;
}

}  // namespace
