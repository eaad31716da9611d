// Messages that say what to do: expected lists without internal options,
// the likeliest words first, a suggestion for a near miss, no errors that
// only the repair of a first error made, the line of semantic errors, and
// the data set a step reads.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace {

using nlohmann::json;

const char* kData = "y,x,c,stack.loss\n3,1,a,1\n5,2,b,2\n7.5,3,a,3\n9,4,b,2\n11.2,5,a,1\n12,6,b,3\n";

struct MessageCase {
  const char* name;
  const char* program;
  std::vector<std::pair<int, int>> messages;  // every error and warning of the run, in order
  std::vector<const char*> has;               // texts the first of them holds
  std::vector<const char*> hasNot;            // texts none of them holds
};

TEST_F(VornRun, ExpectedListsAndSuggestions) {
  const MessageCase cases[] = {
      {"near miss of an option",
       "proc durafit data=d metod=mm; model y = x; run;",
       {{0, 170}},
       {"found the name metod, expected METHOD, ", "did you mean METHOD?"},
       {"$", "cannot be used"}},
      // The repair took "=m" as DATA=m; no error about a data set m follows.
      {"no cascade after the first error",
       "proc durafit data=d methd=m; model y = x; run;",
       {{0, 170}},
       {"did you mean METHOD?"},
       {"data set m", "WORK.m"}},
      {"near miss of a value", "proc durafit data=d method=mm(chif=tukay); model y = x; run;", {{0, 170}},
       {"expected TUKEY or YOHAI; did you mean TUKEY?"}, {}},
      {"near miss of a statement", "proc durafit data=d; modle y = x; run;", {{0, 170}},
       {"modle is not a statement; did you mean MODEL?"}, {}},
      // At most 8 words, and a count of the rest.
      {"long lists are cut", "proc durafit data=d; model y = x / diagnostic; run;", {{0, 170}},
       {"expected DIAGNOSTICS, ", " or one of ", "did you mean DIAGNOSTICS?"}, {"$", "ABORT"}},
      {"no suggestion for a far word", "proc durafit data=d order=xx; model y = x; run;", {{0, 100}},
       {"found the name xx, expected DATA, FORMATTED, FREQ or INTERNAL."}, {"did you mean"}},
      {"R's formula habit", "proc durafit data=d; model y = x + c; run;", {{0, 170}},
       {"found \"+\", expected a variable name; effects are separated by blanks"}, {"ABORT"}},
      {"R's dotted names", "proc durafit data=d; model y = stack.loss; run;", {{0, 170}},
       {"'stack.loss'n"}, {"ABORT", "$"}},
      {"the name literal works", "proc durafit data=d; model y = 'stack.loss'n; run;", {}, {}, {}},
      {"unknown variable names its line", "proc durafit data=d;\nmodel y = x\n  zz; run;", {{174, 6}},
       {"Line 3, column 3: zz is neither"}, {}},
      {"character regressor", "proc durafit data=d; model y = c; run;", {{174, 8}},
       {"Line 1, column ", "use a CLASS statement for a character variable"}, {}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("d.csv", kData);
    run(c.program);
    std::vector<std::pair<int, int>> got;
    std::vector<std::string> texts;
    for (const json& m : stepAt(0)["messages"])
      if (m["severity"] != "note") {
        got.emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
        texts.push_back(m["text"]);
      }
    EXPECT_EQ(got, c.messages) << log_;
    for (const char* h : c.has)
      EXPECT_NE(texts.empty() ? std::string::npos : texts[0].find(h), std::string::npos) << h << "\n" << log_;
    for (const char* h : c.hasNot)
      for (const std::string& t : texts) EXPECT_EQ(t.find(h), std::string::npos) << h << " in " << t;
  }
}

// The data set a step reads: named when DATA= is left out, never another
// one when DATA= fails, the procedure's own message when there is none, and
// a note for a data set without observations.
TEST_F(VornRun, TheDataSetAStepReadsIsSaid) {
  writeFile("d.csv", kData);
  writeFile("dup.csv", "y,y\n1,2\n");
  writeFile("empty.csv", "y,x\n");
  struct Case {
    const char* name;
    const char* program;
    size_t step;
    std::vector<std::pair<int, int>> messages;  // of that step, notes of the fit left out
    const char* arg;                             // an argument of its first message, "" for none
  };
  const Case cases[] = {
      {"default input", "proc durafit data=d outest=est; model y = x; run; proc durafit; model y = x; run;", 1,
       {{0, 171}, {724, 37}}, "WORK.est"},
      {"failed DATA= stands alone",
       "proc durafit data=d outest=o1; model y = x; run; proc durafit data=dup; model y = x; run;", 1, {{0, 104}},
       "dup"},
      {"no data set at all", "proc durafit; model year = x; run;", 0, {{724, 15}}, ""},
      {"header only", "proc durafit data=empty; model y = x; run;", 0, {{0, 172}, {724, 28}}, "WORK.empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.program);
    std::vector<std::pair<int, int>> got;
    for (const json& m : stepAt(c.step)["messages"])
      if (m["catalog"] == 0 || m["severity"] != "note") got.emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
    EXPECT_EQ(got, c.messages) << log_;
    if (*c.arg) {
      const json& args = stepAt(c.step)["messages"][0]["args"];
      EXPECT_NE(std::find(args.begin(), args.end(), json(c.arg)), args.end()) << args;
    }
    for (const json& m : stepAt(c.step)["messages"])
      EXPECT_EQ(m["text"].get<std::string>().find("WORK.o1"), std::string::npos) << m["text"];
  }
}

}  // namespace

namespace {

// What a run does with the statements and options our host does not carry:
// titles are ignored with a warning, data set options that would select
// rows or variables are errors (a fit on every row would be wrong), an
// unusable --svg-dir stops the run before its first step.
TEST_F(VornRun, UnsupportedStatementsAndOptions) {
  writeFile("d.csv", kData);
  writeFile("afile", "");
  struct Case {
    const char* name;
    const char* program;
    bool svgDirIsAFile;
    int exit;
    std::pair<int, int> message;
    bool fitted;
  };
  const Case cases[] = {
      {"title", "title 'Stack loss';\nfootnote2 'x';\nproc durafit data=d; model y = x; run;", false, 0, {0, 174}, true},
      {"WHERE=", "proc durafit data=d(where=(x > 2)); model y = x; run;", false, 1, {0, 175}, false},
      {"FIRSTOBS=", "proc durafit data=d(firstobs=3); model y = x; run;", false, 1, {0, 175}, false},
      {"LABEL= on an output", "proc durafit data=d outest=o(label='e'); model y = x; run;", false, 0, {0, 106}, true},
      {"svg folder is a file", "proc durafit data=d; model y = x; run;", true, 1, {0, 173}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = c.svgDirIsAFile ? "--svg-dir " + (work_ / "afile").string() : "";
    EXPECT_EQ(run(c.program, args), c.exit) << log_;
    bool seen = false, fitted = false;
    for (const json& step : doc_["steps"]) {
      for (const json& m : step["messages"])
        seen = seen || (m["catalog"] == c.message.first && m["number"] == c.message.second);
      for (const json& o : step["objects"]) fitted = fitted || o["name"] == "ParameterEstimates";
    }
    EXPECT_TRUE(seen) << log_;
    EXPECT_EQ(fitted, c.fitted) << log_;
  }
}

}  // namespace
