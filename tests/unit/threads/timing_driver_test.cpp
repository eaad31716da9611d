// The timing tables through the host's output system, as the procedure's
// set-up and BY-group end will drive them: published objects in the transcript.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "data/timing/timing_tables.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "support/host_fixture.h"
#include "vorn/catalog/catalog.h"

namespace {

class TimingDriverTest : public HostTest {
 protected:
  void SetUp() override {
    vorn::HostOptions opts;
    opts.forceClock = 50.0;
    start(opts);
    ctx_ = std::make_unique<ProcCtx>();
    std::memset(ctx_.get(), 0, sizeof(ProcCtx));
    void* root = nullptr;
    ASSERT_EQ(hostOutRootGet(&root, 0), 0);
    MsgAttr r[] = {attrText(akClassFamily, "elv"), attrText(akClassName, "manager"), attrObject(akNewObject, nullptr),
                   attrInt(akCatalog, 724)};
    ASSERT_EQ(zsendv(root, omCreate, r), 0);
    ctx_->outManager = r[2].v.p;
  }
  const nlohmann::json* published(const std::string& name) {
    for (const nlohmann::json& o : step()["objects"])
      if (o.value("name", "") == name) return &o;
    return nullptr;
  }
  std::unique_ptr<ProcCtx> ctx_;
};

std::string msg724(int n) { return vorn::catalogFormat(724, n, {}); }

TEST_F(TimingDriverTest, PerfSettingsAndScalableTimingArePublished) {
  // threads on, 2 of 8 CPUs, details and force: every entry of the factoid
  ctx_->perfOptions = PerfOptions{nullptr, 2, 8, 1, 1, 0, 1, 0, 1};
  ctx_->winMinWork = 7000;
  ctx_->xprodMinWork = 5000;
  zperfsettings(ctx_.get());
  ctx_->groupStart = 40.0;  // the clock is fixed at 50
  ctx_->xprodSeconds = 1.5;
  zscaltiming(ctx_.get());
  EXPECT_EQ(step()["messages"].size(), 0u);

  const nlohmann::json* f = published("PerfSettings");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)["kind"], "factoid");
  EXPECT_EQ((*f)["template"], "Vorn.Durafit.PerfSettings");
  EXPECT_EQ((*f)["label"], msg724(400));
  const nlohmann::json want = nlohmann::json::array({
      {msg724(401), msg724(402)}, {msg724(405), 2}, {msg724(406), 8},
      {msg724(407), 7000}, {msg724(408), 5000}, {msg724(409), msg724(402)}});
  nlohmann::json got = nlohmann::json::array();
  for (const auto& e : (*f)["entries"]) got.push_back({e["label"], e["value"]});
  EXPECT_EQ(got, want);

  const nlohmann::json* t = published("ScalableTiming");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((*t)["kind"], "table");
  EXPECT_EQ((*t)["template"], "VORN.Durafit.ScalableTiming");
  EXPECT_EQ((*t)["label"], msg724(420));
  // The window sums did not run on threads: no row for them.
  const nlohmann::json rows = nlohmann::json::array({{msg724(421), 2, 1.5}, {msg724(423), 0, 8.5}});
  EXPECT_EQ((*t)["rows"], rows);
}

}  // namespace
