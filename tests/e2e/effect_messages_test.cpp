// The messages of EFFECT statements through vorn: refusals end the step with
// 1012 (3000 for an empty variable list) before any data pass; warnings and
// notes leave the step running.
#include "e2e_fixture.h"

namespace {

using Messages = std::vector<std::pair<int, int>>;

// Both tables are written afresh for each test. The helpers read step 0 alone, so a run here holds
// a single procedure step.
class EffectMessages : public VornRun {
 protected:
  // The base SetUp has to come first: it empties and recreates the work folder, and would delete
  // tables written before it.
  void SetUp() override {
    VornRun::SetUp();
    writeFile("t.csv", "y,x,z,a,c\n1,2,3,u,p\n2,4,1,v,q\n3,1,2,u,p\n4,3,5,v,q\n");
    // Only numeric columns, so that _character_ selects nothing; in t it would find a and c.
    writeFile("n.csv", "y,x\n1,2\n2,4\n");
  }
  // The step's catalogue-174 messages with their arguments.
  std::vector<std::pair<int, nlohmann::json>> effectMessages() const {
    std::vector<std::pair<int, nlohmann::json>> out;
    // Transcript order is kept and other catalogues are dropped, so a count of one here still
    // allows, say, a 724 message in the same step.
    for (const auto& m : stepAt(0)["messages"])
      if (m["catalog"] == 174) out.emplace_back(m["number"].get<int>(), m["args"]);
    return out;
  }
  int returnCode() const { return stepAt(0)["returnCode"].get<int>(); }
};

TEST_F(EffectMessages, RefusalsEndTheStep) {
  struct Case {
    const char* statements;
    int number;
    nlohmann::json args;
    int code;
  };
  const Case cases[] = {
      {"effect e = mm(_character_); model y = x;", 67, {"e"}, 3000},  // on n, without character variables
      {"effect s = spline(x / knotmethod=listwithboundary(0 1 2 3 4)); model y = s;", 61, {3, 6}, 1012},
      {"effect s = spline(c); model y = s;", 25, {"c", "s"}, 1012},
      {"effect s = spline(x / naturalcubic knotmethod=list(1 2 2 3)); model y = s;", 90, {"s"}, 1012},
      {"effect s = spline(x / knotmethod=multiscale(startlevel=9)); model y = s;", 81, {9, 7, "s"}, 1012},
      {"class a; effect p = poly(x a); model y = p;", 69, {"p"}, 1012},
      {"effect m = mm(x); model y = m;", 24, {"x", "m"}, 1012},
      {"class a; effect l = lag(a / period=z); model y = l;", 75, {"l"}, 1012},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statements);
    // Message 67 is the one case that needs a table without character variables.
    const bool noCharacters = k.number == 67;
    EXPECT_EQ(run(std::string("proc durafit data=") + (noCharacters ? "n" : "t") + "; " + k.statements + " run;"), 1);
    const auto got = effectMessages();
    // Fatal, because got[0] is read next; a failure also skips the remaining cases.
    ASSERT_EQ(got.size(), 1u) << log_;
    EXPECT_EQ(got[0].first, k.number);
    EXPECT_EQ(got[0].second, k.args);
    EXPECT_EQ(returnCode(), k.code);
    // The last message of any catalogue must be an error, not just the one compared above.
    EXPECT_EQ(stepAt(0)["messages"].back()["severity"], "error");
  }
}

// Warnings and notes: the step goes on past the model building.
TEST_F(EffectMessages, WarningsAndNotes) {
  struct Case {
    const char* statements;
    int number;
    // An empty argument list is written json::array(), since {} would make a null and compare
    // unequal.
    nlohmann::json args;
    const char* severity;
  };
  const Case cases[] = {
      {"effect s = spline(x / knotmethod=list(3 1 2 2 2 2 2)); model y = s;", 62, {"s", 4}, "warning"},
      {"effect s = spline(x / naturalcubic degree=2); model y = s;", 87, {"s"}, "warning"},
      {"effect s = spline(x / basis=tpf databoundary); model y = s;", 28, nlohmann::json::array(), "warning"},
      {"effect p = poly(x z / labelstyle=(exponent expand)); model y = p;", 72, nlohmann::json::array(), "note"},
      {"class a c; effect m = mm(a c / details(delimiter='')); model y = m;", 65, {"m"}, "note"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statements);
    // The exit status is not checked: these cases are about the message, not about how the fit
    // ends.
    run(std::string("proc durafit data=t; ") + k.statements + " run;");
    const auto got = effectMessages();
    // Further effect messages may follow; only the first is compared.
    ASSERT_GE(got.size(), 1u) << log_;
    EXPECT_EQ(got[0].first, k.number);
    EXPECT_EQ(got[0].second, k.args);
    // Index 0 counts messages of every catalogue, so this relies on the effect message being the
    // first of the step.
    EXPECT_EQ(stepAt(0)["messages"][0]["severity"], k.severity);
  }
}

// A natural cubic without powers on three knots has one column: no 73.
TEST_F(EffectMessages, NaturalCubicWithoutPowersOnThreeKnotsIsAccepted) {
  run("proc durafit data=t; effect s = spline(x / naturalcubic basis=tpf(nopowers) knotmethod=equal(3)); "
      "model y = s; run;");
  // Stricter than the absence of 73: any catalogue-174 message fails. A run that left no
  // transcript cannot pass as empty, because stepAt(0) throws when there are no steps.
  EXPECT_TRUE(effectMessages().empty()) << log_;
}

}  // namespace
