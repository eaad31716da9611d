// The JSON transcript of a BY-group program and of a program with every kind
// of plot is what it was when these files were stored, value for value: the
// output layer may change how it keeps and writes objects, never what they
// hold. Only the BY fields that name a group's objects and messages, and
// each step's program text, were added since, and are left out of the
// comparison.
#include "e2e_fixture.h"

namespace {

class TranscriptStable : public VornRun {
 protected:
  // The BY fields of an object or message.
  static void dropByFields(nlohmann::json& o) {
    for (const char* key : {"by", "byGroup", "byLine"}) o.erase(key);
  }
  static nlohmann::json withoutByFields(nlohmann::json doc) {
    for (auto& step : doc["steps"]) {
      step.erase("program");
      for (auto& m : step["messages"]) dropByFields(m);
      for (auto& o : step["objects"]) {
        dropByFields(o);
        if (o.contains("data"))
          for (auto& d : o["data"]) dropByFields(d);
      }
    }
    return doc;
  }
  void expectStored(const char* program, const char* transcript) {
    ASSERT_EQ(run(readData(program)), 0) << log_;
    const nlohmann::json want = nlohmann::json::parse(readData(transcript));
    const nlohmann::json got = withoutByFields(doc_);
    ASSERT_EQ(got["steps"].size(), want["steps"].size());
    for (size_t s = 0; s < want["steps"].size(); ++s) {
      const auto& w = want["steps"][s];
      const auto& g = got["steps"][s];
      ASSERT_EQ(g["objects"].size(), w["objects"].size()) << "step " << s;
      for (size_t k = 0; k < w["objects"].size(); ++k)
        EXPECT_EQ(g["objects"][k], w["objects"][k]) << "step " << s << ", object " << k << " ("
                                                    << w["objects"][k]["name"] << ")";
      // Everything else of the step: messages, codes, macros.
      nlohmann::json wRest = w, gRest = g;
      wRest.erase("objects");
      gRest.erase("objects");
      EXPECT_EQ(gRest, wRest) << "step " << s;
    }
  }
};

TEST_F(TranscriptStable, ByGroupsWithPlotsAndDiagnostics) {
  writeFile("tb.csv", readData("transcript_by.csv"));
  expectStored("transcript_by.vrn", "transcript_by.json");
}

TEST_F(TranscriptStable, EveryKindOfPlot) {
  writeFile("sl.csv", readData("stackloss.csv"));
  expectStored("transcript_plots.vrn", "transcript_plots.json");
}

}  // namespace
