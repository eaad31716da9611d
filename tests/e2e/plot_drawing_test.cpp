// Drawing through vorn: --svg-dir writes one SVG per graph under its step
// and graph number and the transcript and listing say where; --html writes
// one page of the whole run; `vorn render` draws the same files and page
// from a saved transcript; texts from the data show literally; the page lists
// the data sets each step wrote.
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

class DrawRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", slurpFile(std::filesystem::path(__FILE__).parent_path() / "data" / "stackloss.csv"));
    // A response label that must be escaped everywhere it shows.
    writeFile("sl.meta.json", R"({"variables": {"stackloss": {"label": "<b>&\"loss"}}})");
  }
  static constexpr const char* kProgram =
      "proc durafit data=sl plots=(histogram qqplot); model stackloss = airflow; run;\n"
      "proc durafit data=sl plots(only)=fitplot; model stackloss = airflow; output out=o p=p; run;\n";
};

TEST_F(DrawRun, SvgFilesHtmlPageAndRenderAgree) {
  const std::string svg = (work_ / "svg").string(), html = (work_ / "run.html").string();
  writeFile("prog.vrn", kProgram);
  const std::string cmd = std::string(VORN_BIN_PATH) + " --module " + VORN_MODULE_PATH + " run " +
                          (work_ / "prog.vrn").string() + " --work " + work_.string() + " --json " +
                          (work_ / "out.json").string() + " --svg-dir " + svg + " --html " + html + " > " +
                          (work_ / "listing.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurpFile(work_ / "listing.txt");
  const nlohmann::json doc = nlohmann::json::parse(slurpFile(work_ / "out.json"));

  const std::vector<std::string> want = {svg + "/step1-01-Histogram.svg", svg + "/step1-02-QQPlot.svg",
                                         svg + "/step1-03-FitPlot.svg", svg + "/step2-01-FitPlot.svg"};
  std::vector<std::string> got;
  for (const auto& step : doc["steps"])
    for (const auto& o : step["objects"])
      if (o["kind"] == "graph") got.push_back(o.value("svg", ""));
  EXPECT_EQ(got, want);
  const std::string listing = slurpFile(work_ / "listing.txt");
  for (const std::string& f : want) {
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_NE(listing.find("drawn in " + f), std::string::npos) << f;
    const std::string text = slurpFile(f);
    EXPECT_EQ(text.rfind("<svg", 0), 0u);
    EXPECT_EQ(text.find("<b>"), std::string::npos) << "unescaped label in " << f;
  }
  EXPECT_NE(slurpFile(want[2]).find("&lt;b&gt;&amp;&quot;loss"), std::string::npos);

  const std::string page = slurpFile(html);
  EXPECT_EQ(page.find("<b>&"), std::string::npos);
  EXPECT_NE(page.find("Step 2"), std::string::npos);
  size_t inline_svgs = 0;
  for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++inline_svgs;
  EXPECT_EQ(inline_svgs, 4u);
  EXPECT_NE(page.find("NOTE: "), std::string::npos) << "the log lines of each step";
  EXPECT_NE(page.find("<section class=\"group\">"), std::string::npos);
  EXPECT_NE(page.find("WORK.o ("), std::string::npos) << "the data set the second step wrote";
  EXPECT_NE(page.find(": 21 observations"), std::string::npos);

  // The same drawing from the saved transcript alone.
  const std::string again = (work_ / "again").string();
  const std::string render = std::string(VORN_BIN_PATH) + " render " + (work_ / "out.json").string() + " --svg-dir " +
                             again + " --html " + (work_ / "again.html").string();
  ASSERT_EQ(std::system(render.c_str()), 0);
  for (const std::string& f : want) {
    const std::string name = std::filesystem::path(f).filename().string();
    EXPECT_EQ(slurpFile(again + "/" + name), slurpFile(f)) << name;
  }
  // The page written as the run went, from each object as it was published,
  // is the page of the whole transcript.
  EXPECT_EQ(slurpFile(work_ / "again.html"), page);
}

TEST_F(DrawRun, WithoutSvgDirGraphsNameNoFile) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow; run;"), 0);
  for (const auto& o : stepAt(0)["objects"])
    if (o["kind"] == "graph") EXPECT_FALSE(o.contains("svg"));
}

}  // namespace
