// The data pass's refusals in catalogue 174: each text takes exactly the
// arguments its issue site passes (an effect name, then the DESIGNROLE
// variable's name; or a variable's name; or none). Message 82 cannot be
// reached through vorn: every observation the levelization keeps gives
// each WITHIN variable a level, so a lag table always has a subject there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/row/design_row.h"
#include "unit/effects/effects_fixture.h"
#include "vorn/catalog/catalog.h"

namespace effects_test {
namespace {

TEST(PassMessages, TextsTakeTheSitesArguments) {
  struct Case {
    int32_t number;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {63, {"xvar"}},         {91, {"xvar"}},         {89, {}},
      {82, {"leff"}},         {83, {"leff", "role"}}, {92, {"leff", "role"}},
      {77, {"leff"}},         {78, {"leff", "role"}}, {79, {"leff", "role"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.number);
    const vorn::CatalogEntry* e = vorn::catalogFind(174, k.number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->severity, vorn::Severity::Error);
    std::vector<HostMsgArg> args;
    for (const std::string& a : k.args) args.push_back(msgText(a.data(), static_cast<int32_t>(a.size())));
    const std::string text = vorn::catalogFormat(174, k.number, args);
    EXPECT_EQ(text.find("<missing>"), std::string::npos) << text;
    size_t at = 0;
    for (const std::string& a : k.args) {
      at = text.find(a, at);
      EXPECT_NE(at, std::string::npos) << a << " in order in: " << text;
    }
    size_t placeholders = 0;
    for (const char* p = e->text; *p != '\0'; ++p)
      if (*p == '%' && p[1] != '\0') placeholders += *++p != '%';
    EXPECT_EQ(placeholders, k.args.size()) << e->text;
  }
}

// A WITHIN variable left without levels: the lag table has no subject.
TEST_F(Records, LagWithoutSubjects) {
  ASSERT_EQ(build("y,id,t,g\n1,1,1,a\n2,1,2,b\n3,2,1,b\n",
                  "CLASS g; EFFECT l = LAG(g / PERIOD=t WITHIN=id); MODEL y = l;"),
            0);
  ASSERT_EQ(levResult_, 0);
  const LagDetails* L = m_->ces[0].lag;
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->builtin->nSubjects, 2);
  mark_ = step()["messages"].size();
  int32_t status = -1;
  runStep([&] {
    m_->classVars[L->groupIdx[0]].levelCount = 0;
    status = zeffpass(&c_);
  });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(msgs(), (std::vector<std::pair<int, std::string>>{{82, "l"}}));
}

}  // namespace
}  // namespace effects_test
