// BY groups are named wherever a step's output goes: the BY line in the
// listing, the group's values on every object and message of the transcript,
// the group's section in the HTML page, the group's number in the SVG names,
// and a log line after a warning or an error issued inside a group.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using nlohmann::json;

// Two lines on a slope, six observations each; one outlier in the first.
const char* kTwoGroups =
    "g,x,y\n1,1,3.1\n1,2,5.2\n1,3,6.8\n1,4,9.1\n1,5,11.2\n1,6,30\n"
    "2,1,2\n2,2,4.1\n2,3,5.9\n2,4,8.2\n2,5,9.8\n2,6,12.1\n";

class ByLines : public VornRun {
 protected:
  // The BY lines of the objects of step 0, each once, in order.
  std::vector<std::string> objectGroups() const {
    std::vector<std::string> out;
    for (const json& o : stepAt(0)["objects"])
      if (o.contains("byLine") && (out.empty() || out.back() != o["byLine"])) out.push_back(o["byLine"]);
    return out;
  }
  // The BY lines of the listing, in order.
  std::vector<std::string> listingGroups() const {
    std::vector<std::string> out;
    std::istringstream in(listing_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("---", 0) != 0) continue;
      // "--- g=1 ---", not a table's rule of dashes.
      const size_t b = line.find_first_not_of('-'), e = line.find_last_not_of('-');
      if (b == std::string::npos || line[b] != ' ' || line[e] != ' ' || e < b + 2) continue;
      const std::string text = line.substr(b + 1, e - b - 1);
      if (text[0] != '-' && text[0] != ' ') out.push_back(text);
    }
    return out;
  }
};

struct ByCase {
  const char* name;
  const char* data;
  const char* meta;  // sidecar of WORK.d, "" for none
  const char* statements;
  std::vector<std::string> lines;
  json firstBy;  // "by" of the first group's objects; null without BY groups
};

TEST_F(ByLines, EveryObjectAndMessageOfAGroupNamesIt) {
  const ByCase cases[] = {
      {"one numeric variable", kTwoGroups, "", "by g; model y = x;", {"g=1", "g=2"}, json{{"g", 1}}},
      {"descending", "g,x,y\n2,1,2\n2,2,4.1\n2,3,5.9\n2,4,8.2\n2,5,9.8\n1,1,3\n1,2,5.2\n1,3,6.8\n1,4,9.1\n1,5,11\n",
       "", "by descending g; model y = x;", {"g=2", "g=1"}, json{{"g", 2}}},
      // Values formatted, in the order of the BY statement (not by name);
      // the transcript keeps them as typed.
      {"text and formatted number",
       "Region,Period,x,y\neast,2,1,3.1\neast,2,2,5.2\neast,2,3,6.8\neast,2,4,9.1\neast,2,5,11.2\n"
       "west,1,1,2\nwest,1,2,4.1\nwest,1,3,5.9\nwest,1,4,8.2\nwest,1,5,9.8\n",
       R"({"variables": {"Period": {"format": "5.1"}}})", "by Region Period; model y = x;",
       {"Region=east Period=2.0", "Region=west Period=1.0"}, json{{"Region", "east"}, {"Period", 2}}},
      {"no BY statement", kTwoGroups, "", "model y = x;", {}, json()},
  };
  for (const ByCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("d.csv", c.data);
    std::filesystem::remove(work_ / "d.meta.json");
    if (*c.meta) writeFile("d.meta.json", c.meta);
    ASSERT_EQ(run(std::string("proc durafit data=d; ") + c.statements + " run;"), 0) << log_;
    EXPECT_EQ(objectGroups(), c.lines);
    EXPECT_EQ(listingGroups(), c.lines) << listing_;
    const json& objects = stepAt(0)["objects"];
    // Every object after the step's title belongs to a group, numbered in
    // the step from 1.
    int64_t last = 0;
    for (size_t i = 1; i < objects.size(); ++i) {
      ASSERT_EQ(objects[i].contains("by"), !c.lines.empty()) << objects[i]["name"];
      if (c.lines.empty()) continue;
      const int64_t g = objects[i]["byGroup"];
      EXPECT_TRUE(g == last || g == last + 1) << objects[i]["name"];
      EXPECT_EQ(objects[i]["byLine"], c.lines.at(static_cast<size_t>(g - 1)));
      last = g;
    }
    if (!c.lines.empty()) EXPECT_EQ(object("ParameterEstimates")["by"], c.firstBy);
    for (const json& m : stepAt(0)["messages"]) EXPECT_EQ(m.contains("by"), !c.lines.empty()) << m["text"];
  }
}

// A group that cannot be fitted: its error carries the group in the
// transcript, and the log names the group on the line after the error.
TEST_F(ByLines, AnErrorInsideAGroupIsFollowedByItsGroupInTheLog) {
  writeFile("d.csv", std::string(kTwoGroups) + "3,1,1\n");
  EXPECT_EQ(run("proc durafit data=d; by g; model y = x; run;"), 1);
  const json& msgs = stepAt(0)["messages"];
  ASSERT_FALSE(msgs.empty());
  const json& last = msgs.back();
  EXPECT_EQ(last["number"], 37);
  EXPECT_EQ(last["by"], json({{"g", 3}}));
  EXPECT_EQ(last["byGroup"], 3);
  EXPECT_NE(log_.find("ERROR: There are not more observations than estimable parameters; the model cannot be fitted.\n"
                      "NOTE: The message above is for the BY group g=3.\n"),
            std::string::npos)
      << log_;
  // Notes of the groups get no such line, and the line is no message.
  EXPECT_EQ(log_.find("BY group g=1"), std::string::npos) << log_;
  for (const json& m : msgs) EXPECT_EQ(m["text"].get<std::string>().find("BY group"), std::string::npos);
}

// Unsorted data: the order is the step's one error, before any group is fitted.
TEST_F(ByLines, UnsortedDataStopsBeforeTheFirstGroup) {
  std::string data = "region,x,y\n";
  for (int i = 1; i <= 21; ++i) data += std::to_string(i) + ",1,2\n";
  data += "3,2,4\n";
  writeFile("d.csv", data);
  EXPECT_EQ(run("proc durafit data=d; by region; model y = x; run;"), 1);
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{0, 120}})) << log_;
  EXPECT_EQ(stepAt(0)["messages"][0]["args"], json({"WORK.d", "ascending", "region", 22}));
  EXPECT_EQ(stepAt(0)["abortCode"], 1008);
}

// Graph files of a BY step carry the group's number and count their graphs
// per group; `vorn render` draws the same files and page from the
// transcript; the HTML page has one section per group, headed by its BY line.
TEST_F(ByLines, GraphFilesAndPageSectionsPerGroup) {
  writeFile("d.csv", kTwoGroups);
  const std::string svg = (work_ / "svg").string(), html = (work_ / "run.html").string();
  ASSERT_EQ(run("proc durafit data=d plots=fitplot; by g; model y = x; run;",
                "--svg-dir " + svg + " --html " + html),
            0)
      << log_;
  const auto graphs = objects("FitPlot");
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0]["svg"], svg + "/step1-1-01-FitPlot.svg");
  EXPECT_EQ(graphs[1]["svg"], svg + "/step1-2-01-FitPlot.svg");
  for (const auto& g : graphs) EXPECT_TRUE(std::filesystem::exists(g["svg"].get<std::string>())) << g["svg"];

  const std::string page = slurpFile(html);
  const size_t s1 = page.find("<section class=\"bygroup\"><h3 class=\"byline\">g=1</h3>");
  const size_t s2 = page.find("<section class=\"bygroup\"><h3 class=\"byline\">g=2</h3>");
  ASSERT_NE(s1, std::string::npos);
  ASSERT_NE(s2, std::string::npos);
  EXPECT_LT(s1, s2);
  EXPECT_LT(page.find("Parameter Estimates", s1), s2);

  const std::string again = (work_ / "again").string();
  const std::string cmd = std::string(VORN_BIN_PATH) + " render " + (work_ / "out.json").string() + " --svg-dir " +
                          again + " --html " + (work_ / "again.html").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"step1-1-01-FitPlot.svg", "step1-2-01-FitPlot.svg"})
    EXPECT_EQ(slurpFile(again + "/" + f), slurpFile(svg + "/" + f)) << f;
  // The page written group by group as the run went is the transcript's.
  EXPECT_EQ(slurpFile(work_ / "again.html"), page);
}

}  // namespace
