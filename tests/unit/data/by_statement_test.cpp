// BY groups of the step's DATA= data set as its BY statement states them:
// the host reads the BY list and its DESCENDING and NOTSORTED marks.
#include <gtest/gtest.h>

#include <vector>

#include "host/records.h"
#include "unit/parser/parse_fixture.h"
#include "vorn/data/data_view.h"

namespace {

class ByStatementTest : public ParseTest {
 protected:
  // Sizes of the groups read before the end, and the step's code.
  int32_t groups(const std::string& statements, std::vector<int64_t>& sizes) {
    writeFile("t.csv", "g,h,x\n3,1,1\n2,1,2\n2,2,3\n1,2,4\n");
    EXPECT_EQ(parse(statements), 0) << statements;
    host().procRecord().modelParseState = &state_;
    HostDataView* view = hostViewOf(state_.dataSet);
    sizes.clear();
    const int32_t code = runStep([&] {
      hostDsPosition(view, kDsPosFirstGroup);
      while (hostDsNextGroup(view)) {
        vorn::DataReader* r = vorn::readerOf(view);
        const vorn::ByGroup* g = r->group(r->currentGroup());
        sizes.push_back(g->end - g->first);
      }
    });
    host().procRecord().modelParseState = nullptr;
    return code;
  }
};

TEST_F(ByStatementTest, GroupsFollowTheStatement) {
  struct Case {
    const char* statements;
    std::vector<int64_t> sizes;
    int32_t code;
  };
  const Case cases[] = {
      {"DURAFIT data=t; by descending g;", {1, 2, 1}, 0},
      {"DURAFIT data=t; by g;", {}, 1008},  // 3 then 2: not ascending; no group is read
      {"DURAFIT data=t; by descending g h;", {1, 1, 1, 1}, 0},
      {"DURAFIT data=t; by descending g descending h;", {}, 1008},  // h ascends within g = 2
      {"DURAFIT data=t; by h notsorted;", {2, 2}, 0},
      {"DURAFIT data=t;", {4}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> sizes;
    EXPECT_EQ(groups(c.statements, sizes), c.code) << c.statements;
    EXPECT_EQ(sizes, c.sizes) << c.statements;
    start([this] {
      vorn::HostOptions o;
      o.workDir = work_.string();
      return o;
    }());
  }
}

}  // namespace
