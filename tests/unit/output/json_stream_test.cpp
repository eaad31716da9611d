// The JSON transcript written as the run goes is, byte for byte, the whole
// document as dump(2) writes it: steps with and without objects or messages,
// rows kept apart (none, several, shared by the plot data of a graph),
// members of a step added by others, texts that need escapes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/core/transcript.h"
#include "vorn/output/json_writer.h"

namespace {

// Feeds the same calls to a transcript that keeps its document in memory and to a JsonStream
// attached as its sink, then compares the file with the dumped document. Rows serves rows from a
// vector, and plotData builds the objects that refer to such rows through a placeholder. Each case
// fills a new transcript; the sink must be attached before the filling and finished before the
// file is read. The last test destroys a stream without finishing it.
class Rows final : public vorn::RowSource {
 public:
  explicit Rows(std::vector<nlohmann::json> rows) : rows_(std::move(rows)) {}
  size_t size() const override { return rows_.size(); }
  nlohmann::json row(size_t i) const override { return rows_[i]; }

 private:
  std::vector<nlohmann::json> rows_;
};

nlohmann::json plotData(const char* name) {
  // The extra braces make "columns" an array holding one object. The placeholder index 0 means the
  // first row source passed to addObject along with this object.
  return {{"kind", "plotdata"}, {"name", name}, {"columns", {{{"name", "x"}, {"type", "double"}}}},
          {"rows", vorn::rowsPlaceholder(0)}};
}

// Binary mode keeps line ends as they are on disk; a file that cannot be opened gives an empty
// string, so the comparison fails instead of throwing.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  const char* name;
  void (*fill)(vorn::Transcript& t);
};

const Case kCases[] = {
    {"no step", [](vorn::Transcript&) {}},
    {"an empty step",
     [](vorn::Transcript& t) {
       t.beginStep("DURAFIT");
       t.endStep(0, 0);
     }},
    {"messages outside any step, before and after one",
     [](vorn::Transcript& t) {
       t.addMessage(0, 112, 'E', {3, 1, "the option X is not known"}, "Line 3.");
       t.beginStep("DURAFIT");
       t.endStep(0, 0);
       t.addMessage(0, 110, 'E', {9, 1, "data"}, "Line 9.");
       t.finish();
     }},
    {"messages, objects, rows and members of others",
     [](vorn::Transcript& t) {
       t.beginStep("DURAFIT");
       t.addMessage(724, 31, 'W', {1, 2.5, "a \"quoted\"\ttext, caf\xc3\xa9"}, "text\nwith a line end");
       t.addObject({{"kind", "title"}, {"text", "T"}, {"group", nlohmann::json::array()}});
       // Mixes text with numbers and includes a negative zero and a very large value, whose
       // printed forms must agree in both writers.
       auto rows = std::make_shared<Rows>(std::vector<nlohmann::json>{{1.5, "."}, {-0.0, 1e300}, {3, "Inf"}});
       auto none = std::make_shared<Rows>(std::vector<nlohmann::json>{});
       t.addObject(plotData("PlotData"), {rows});
       t.addObject(plotData("Empty"), {none});
       nlohmann::json graph = {{"kind", "graph"}, {"name", "G"}, {"data", {plotData("PlotData"), plotData("Empty")}}};
       // The graph passes {rows, none}, so its second plot data needs index 1. Left at 0, "Empty"
       // would show the three rows of the first source.
       graph["data"][1]["rows"] = vorn::rowsPlaceholder(1);
       t.addObject(graph, {rows, none});
       // Added after the messages and objects, yet "datasets" sorts before "messages" in the
       // dumped document, because the JSON library orders keys by name.
       t.currentStep()["datasets"] = {{{"name", "WORK.O"}, {"obs", 3}, {"written", true}}};
       t.currentStep()["macros"]["SYSRANDOM"] = 17;
       t.endStep(4, 0);
       t.beginStep("DURAFIT");
       t.addMessage(0, 291, 'E', {1016, "out of memory"}, "The step ended.");
       t.endStep(1016, 1016);
     }},
};

TEST(JsonStream, WritesTheDocumentsBytes) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("json_stream_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    vorn::Transcript t;  // keeps the whole document, as the reference
    const auto path = dir / "run.json";
    {
      // Declared after the transcript and destroyed before it; nothing may be added to the
      // transcript once this block ends, as its sink is then gone.
      vorn::JsonStream stream(path.string());
      t.addSink(&stream);
      c.fill(t);
      stream.finish();
    }
    // dump writes no final line end, but the stream does, so one is added to the reference.
    EXPECT_EQ(slurp(path), t.document().dump(2) + "\n");
    // The work file beside the target must be gone once the stream has finished.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".writing"));
  }
  std::filesystem::remove_all(dir);
}

TEST(JsonStream, AnUnfinishedRunLeavesNoFile) {
  const auto path = std::filesystem::temp_directory_path() / ("json_stream_cut_" + std::to_string(::getpid()) + ".json");
  {
    vorn::JsonStream stream(path.string());
    stream.message({{"catalog", 0}});
  }
  // The stream was destroyed without finish, so neither the target nor its work file may remain.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".writing"));
}

}  // namespace
