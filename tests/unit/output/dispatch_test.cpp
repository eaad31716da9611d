// The dispatch through class chains, with a small chain built here and with
// the host's own classes, and the end of a step on a message nobody handles.
#include <array>

#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "host/kernel.h"
#include "output_fixture.h"
#include "vorn/output/classes.h"

namespace {

using vorn::out::ClassId;
using vorn::out::classOf;

// Each handler returns its own bound value as the status, so the status says
// which entry ran; the call's arguments are kept for inspection.
struct Call {
  void* object;
  int32_t op;
  int32_t count;
  MsgAttr* records;
};
Call gLast;
int32_t boundAsStatus(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records) {
  gLast = Call{object, op, count, records};
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(bound));
}

void* tag(intptr_t v) { return reinterpret_cast<void*>(v); }

// parent: bucket 0 holds 12 (tag 100); child (mask 3): bucket 0 holds 4, 8,
// then 16 twice (tags 1, 2, 3, 4); bucket 1 holds 5 (tag 5).
struct SmallChain {
  MsgMethod method{&boundAsStatus, nullptr, 77, 0};
  MsgEntry parentEntry{nullptr, tag(100), &method, 12, 0};
  std::array<MsgEntry*, 4> parentBuckets{&parentEntry, nullptr, nullptr, nullptr};
  MsgEntry child16b{nullptr, tag(4), &method, 16, 0};
  MsgEntry child16a{&child16b, tag(3), &method, 16, 0};
  MsgEntry child8{&child16a, tag(2), &method, 8, 0};
  MsgEntry child4{&child8, tag(1), &method, 4, 0};
  MsgEntry child5{nullptr, tag(5), &method, 5, 0};
  std::array<MsgEntry*, 4> childBuckets{&child4, &child5, nullptr, nullptr};
  MsgClass parent{};
  MsgClass child{};
  MsgObject object{&child};
  SmallChain() {
    parent.buckets = parentBuckets.data();
    parent.bucketMask = 3;
    child.parent = &parent;
    child.buckets = childBuckets.data();
    child.bucketMask = 3;
  }
};

TEST(Dispatch, ChainLookup) {
  struct Case {
    const char* what;
    uint32_t number;
    bool startAtParent;
    int32_t expected;
  } cases[] = {
      {"found in the child's chain", 8, false, 2},
      {"other bucket", 5, false, 5},
      {"only the parent has it, after the child's whole chain", 12, false, 100},
      {"first of two equal numbers in a bucket", 16, false, 3},
      {"a class given starts the lookup there", 12, true, 100},
      {"not on the parent when starting there", 8, true, kMsgNotHandled},
      {"no class handles it", 9, false, kMsgNotHandled},
  };
  SmallChain c;
  MsgAttr rec[1] = {attrInt(akRows, 1)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gLast = Call{};
    EXPECT_EQ(zmsgsend(&c.object, k.startAtParent ? &c.parent : nullptr, k.number, 1, rec), k.expected);
    if (k.expected != kMsgNotHandled) {
      EXPECT_EQ(gLast.object, &c.object);
      EXPECT_EQ(gLast.op, 77);
      EXPECT_EQ(gLast.count, 1);
      EXPECT_EQ(gLast.records, rec);
    }
  }
}

TEST(Dispatch, HostClassesShareHandlersThroughTheirParents) {
  // omFinish sits once, on the common parent of tables and factoids.
  EXPECT_EQ(classOf(ClassId::Data)->parent, classOf(ClassId::Content));
  EXPECT_EQ(classOf(ClassId::Factoid)->parent, classOf(ClassId::Content));
  const MsgClass* content = classOf(ClassId::Content);
  bool finishOnContent = false;
  for (const MsgEntry* e = content->buckets[omFinish & content->bucketMask]; e; e = e->next)
    finishOnContent = finishOnContent || e->number == static_cast<int32_t>(omFinish);
  EXPECT_TRUE(finishOnContent);
  for (const MsgClass* c = classOf(ClassId::Data); c; c = c->parent) {
    ASSERT_NE(c->setAttrs.method, nullptr);
    ASSERT_NE(c->getAttrs.method, nullptr);
    ASSERT_NE(c->release.method, nullptr);
  }
}

class UnhandledTest : public OutputTest {};

bool gTermHandlerRan = false;
void termHandler() { gTermHandlerRan = true; }

TEST_F(UnhandledTest, EndsTheStepWith120AfterTheTerminationHandler) {
  gTermHandlerRan = false;
  int32_t status = 0;
  const int32_t code = runStep([&] {
    hostStepSetTermHandler(&termHandler);
    // The manager answers omOpenOutput, but a table does not.
    void* t = create("data", {attrString(akName, lit("T"))});
    status = zmsgsend(t, nullptr, omOpenOutput, 0, nullptr);
    zrccheck(status);
    ADD_FAILURE() << "zrccheck came back";
  });
  EXPECT_EQ(status, kMsgNotHandled);
  EXPECT_EQ(code, 120);
  EXPECT_TRUE(gTermHandlerRan);
  ASSERT_FALSE(step()["messages"].empty());
  EXPECT_EQ(step()["messages"].back()["args"], nlohmann::json({"80008001"}));
}

}  // namespace
