// A host with an open step, its listing captured, and the module-side steps
// that every output test starts with.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <vector>

#include "frame/msg_send.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "host/strings.h"
#include "support/host_fixture.h"
#include "vorn/output/listing.h"

class OutputTest : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    vorn::enableListing(host(), listing_);
  }
  void restart(vorn::HostOptions opts) {
    manager_ = nullptr;
    start(std::move(opts));
    vorn::enableListing(host(), listing_);
  }

  static HostString* lit(const char* text) { return hostStrLiteral(text, -1); }
  static int32_t send(void* object, uint32_t number, std::vector<MsgAttr>& r) {
    return zmsgsend(object, nullptr, number, static_cast<int32_t>(r.size()), r.data());
  }
  static int32_t send(void* object, uint32_t number, std::vector<MsgAttr>&& r) { return send(object, number, r); }

  // The root and the output manager, as the procedure makes them.
  void* manager() {
    if (manager_) return manager_;
    void* root = nullptr;
    EXPECT_EQ(hostOutRootGet(&root, 0), 0);
    std::vector<MsgAttr> r = {attrText(akClassFamily, "elv"), attrText(akClassName, "manager"),
                              attrObject(akNewObject, nullptr), attrInt(akCatalog, 724)};
    EXPECT_EQ(send(root, omCreate, r), 0);
    manager_ = r[2].v.p;
    return manager_;
  }
  // omCreate to the manager; returns the new object (null on failure).
  void* create(const char* className, std::vector<MsgAttr> more, int32_t* status = nullptr) {
    std::vector<MsgAttr> r = {attrText(akClassFamily, "elv"), attrText(akClassName, className),
                              attrObject(akNewObject, nullptr)};
    r.insert(r.end(), more.begin(), more.end());
    int32_t st = send(manager(), omCreate, r);
    if (status) *status = st;
    else EXPECT_EQ(st, 0);
    return r[2].v.p;
  }
  // omOpenOutput of a data object; returns the handle.
  void* open(void* data, std::vector<MsgAttr> more = {}) {
    std::vector<MsgAttr> r = {attrObject(akArg, nullptr), attrObject(akDataObject, data)};
    r.insert(r.end(), more.begin(), more.end());
    EXPECT_EQ(send(manager(), omOpenOutput, r), 0);
    return r[0].v.p;
  }
  void close(void* handle) { EXPECT_EQ(send(manager(), omCloseOutput, {attrObject(akArg, handle)}), 0); }

  const nlohmann::json& objects() { return step()["objects"]; }
  // The published objects of one kind, in order.
  std::vector<nlohmann::json> objectsOf(const char* kind) {
    std::vector<nlohmann::json> v;
    for (const nlohmann::json& o : objects())
      if (o["kind"] == kind) v.push_back(o);
    return v;
  }
  std::string listing() const { return listing_.str(); }
  void clearListing() { listing_.str(""); }

  static double missing(uint8_t code) {
    return std::bit_cast<double>((0xFFFFull << 48) | (static_cast<uint64_t>(static_cast<uint8_t>(~code)) << 40));
  }

  std::ostringstream listing_;
  void* manager_ = nullptr;
};
