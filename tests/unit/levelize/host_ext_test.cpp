// The host's extensions for levelization: keyed trees, text maps, per-thread
// formatting, transcoders, the session-encoding property and the memory figure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/avl_trees.h"
#include "host/encoding.h"
#include "host/formats.h"
#include "host/kernel_pools.h"
#include "host/session.h"
#include "host/text_maps.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/library.h"
#include "vorn/extensions/extensions.h"

namespace {

// Exercises the host services that levelization relies on: ordered trees, text maps, transcoders,
// session properties, kernel pools and formatting. Tree and format tests first load an extension
// by name and create their objects from it. Tree nodes belong to the caller and carry their own
// link area, with the key right behind it. Tests that need a special host start it again with new
// options, and the format tests add a temporary data set.
struct IntNode {
  uint8_t tree[16];
  int32_t key[2];
};

class HostExtTest : public HostTest {
 protected:
  HostExtension* load(const char16_t* name) {
    // The length counts char16_t units, not bytes.
    return qvExtensionLoad(name, static_cast<int32_t>(std::char_traits<char16_t>::length(name)));
  }
};

TEST_F(HostExtTest, IntegerTreeKeepsOneNodePerKeyInSignedOrder) {
  HostExtension* x = load(u"qveavl");
  ASSERT_NE(x, nullptr);
  // Two integers of key, starting at byte 16, just past the tree area of IntNode. The description
  // has to follow that struct if it changes.
  const HostAvlDesc d{2, 16, kAvlKeyInts, 1};
  HostAvlTree* t = avlCreate(x, &d);
  ASSERT_NE(t, nullptr);
  // The tree links these very elements, so the vector must be complete before the first insert;
  // growing it later would move the nodes.
  std::vector<IntNode> n = {{{}, {1, 5}}, {{}, {-1, 9}}, {{}, {1, 0}}, {{}, {1, 5}}, {{}, {0, 0}}};
  std::vector<void*> got;
  for (IntNode& k : n) got.push_back(avlInsert(t, &k));
  // Insert returns the node that stands in the tree for the key, which is the caller's own node
  // when the key is new.
  EXPECT_EQ(got[0], &n[0]);
  EXPECT_EQ(got[3], &n[0]);  // equal key: the node already there
  std::vector<std::pair<int, int>> order;
  for (void* p = avlFirst(t); p != nullptr; p = avlNext(t, p)) {
    auto* k = static_cast<IntNode*>(p);
    order.emplace_back(k->key[0], k->key[1]);
  }
  // Five inserts leave four nodes. The first integer decides, with -1 ahead of 0, and the second
  // breaks the tie between {1, 0} and {1, 5}.
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{-1, 9}, {0, 0}, {1, 0}, {1, 5}}));
  // Only the key of a probe needs filling; the result is the stored node, not the probe.
  IntNode probe{{}, {1, 0}};
  EXPECT_EQ(avlFind(t, &probe), &n[2]);
  probe.key[1] = 7;
  EXPECT_EQ(avlFind(t, &probe), nullptr);
  avlClear(t);
  EXPECT_EQ(avlFirst(t), nullptr);
  // The tree is released before the extension it was created from.
  avlRelease(t);
  extRelease(x);
}

TEST_F(HostExtTest, ByteTreeComparesUnsignedBytesAndRefusesBadDescriptions) {
  HostExtension* x = load(u"qveavl");
  struct TextNode {
    uint8_t tree[24];
    char key[3];
  };
  const HostAvlDesc d{3, 24, kAvlKeyBytes, 1};
  HostAvlTree* t = avlCreate(x, &d);
  // Keys are padded with blanks to three bytes. "a" sorts before "ab" because a blank, 0x20, is
  // lower than 'b', 0x62.
  TextNode a{{}, {'a', 'b', ' '}}, b{{}, {'\xe9', ' ', ' '}}, c{{}, {'a', ' ', ' '}};
  avlInsert(t, &a);
  avlInsert(t, &b);
  avlInsert(t, &c);
  EXPECT_EQ(avlFirst(t), &c);
  EXPECT_EQ(avlNext(t, &c), &a);
  EXPECT_EQ(avlNext(t, &a), &b);  // 0xE9 sorts after the ASCII letters
  EXPECT_EQ(avlNext(t, &b), nullptr);
  // Each description is wrong in one field: key length 0, key offset 8, key kind 4.
  const HostAvlDesc bad[] = {{0, 24, kAvlKeyBytes, 1}, {1, 8, kAvlKeyBytes, 1}, {1, 24, 4, 1}};
  for (const HostAvlDesc& e : bad) EXPECT_EQ(avlCreate(x, &e), nullptr);
}

TEST_F(HostExtTest, TextMapKeepsTheFirstValueOfAText) {
  HostExtension* x = load(u"qveaa");
  ASSERT_NE(x, nullptr);
  HostAaMap* m = aaCreate(x);
  EXPECT_EQ(aaAdd(m, "abc ", 4, 3), 0);
  // Adding a known text again also returns 0, yet the stored value stays 3, so the status does not
  // tell a new text from a known one.
  EXPECT_EQ(aaAdd(m, "abc ", 4, 7), 0);
  EXPECT_EQ(aaAdd(m, "", 0, -2), 0);
  int32_t v = 99;
  EXPECT_EQ(aaFind(m, "abc ", 4, &v), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(aaFind(m, "abc", 3, &v), 0);  // lengths differ: another text
  // The empty text is a key like any other, and a null pointer with length 0 finds it.
  EXPECT_EQ(aaFind(m, nullptr, 0, &v), 1);
  EXPECT_EQ(v, -2);
  aaRelease(m);
}

TEST_F(HostExtTest, TranscodersMapLatin1BothWaysAndReportShortTargets) {
  HostEncodingSvc* s = kifEncodingService();
  HostTranscoder* in = encInputTranscoder(s, vorn::kEncodingNative);
  HostTranscoder* out = encOutputTranscoder(s, vorn::kEncodingNative);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  char16_t wide[8] = {};
  int32_t n = -1;
  // Lengths are in units of each side: three bytes in, room for eight char16_t out, three written.
  EXPECT_EQ(tcRun(in, "a\xe9z", 3, wide, 8, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(wide[1], u'\u00e9');
  wide[2] = u'\u20ac';  // no Latin-1 byte
  char bytes[2] = {};
  // Three characters do not fit into two bytes. The call reports truncation, but n and the bytes
  // that did fit are still valid.
  EXPECT_EQ(tcRun(out, wide, 3, bytes, 2, &n), kFmtTruncated);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(bytes, 2), "a\xe9");
  char three[3];
  // With enough room the status is 0 even though the euro sign has no Latin-1 byte; it becomes '?'
  // without any error.
  EXPECT_EQ(tcRun(out, wide, 3, three, 3, &n), 0);
  EXPECT_EQ(three[2], '?');
  EXPECT_EQ(encInputTranscoder(s, 77), nullptr);  // an encoding the host does not know
  tcRelease(in);
  tcRelease(out);
}

TEST_F(HostExtTest, SessionEncodingPropertyAndMemoryFigure) {
  int64_t v = 0, size = 8;
  ASSERT_EQ(kifProperty(kSessionEncodingKey, 21, 3, &v, &size), 0);
  EXPECT_EQ(v, vorn::kEncodingNative);
  EXPECT_EQ(hostSessionEncoding(), vorn::kEncodingNative);
  EXPECT_GT(hostMemInfo(), 1024);  // the machine's, in kilobytes
  vorn::HostOptions o;
  o.sessionEncoding = vorn::kEncodingWide;
  o.memKilobytes = 3;
  start(o);
  // The size is passed by address, so it is set to the capacity of v again before the second call.
  size = 8;
  ASSERT_EQ(kifProperty(kSessionEncodingKey, 21, 3, &v, &size), 0);
  EXPECT_EQ(v, vorn::kEncodingWide);
  EXPECT_EQ(hostMemInfo(), 3);
}

TEST_F(HostExtTest, KernelPoolHooksFailTheNamedCreationAndTheKthAllocation) {
  vorn::HostOptions o;
  o.failKernelPoolCreate = "Format pool";
  o.failKernelPoolAllocAt = 2;
  start(o);
  // Only the pool with the named title is refused; the Levelize pool below is still created.
  EXPECT_EQ(kifCreateKernelPool(u"Format pool", 11, 0), nullptr);
  HostKernelPool* p = kifCreateKernelPool(u"Levelize pool", 13, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(kpoolAlloc(p, 16, 0), nullptr);
  // The hook fails the second allocation alone; the third succeeds again.
  EXPECT_EQ(kpoolAlloc(p, 16, 0), nullptr);
  EXPECT_NE(kpoolAlloc(p, 16, 0), nullptr);
  kpoolRelease(p);
}

// Formatted values as a formatted read (conversion 4) puts them into a field
// of the run's width: the format's own text right-justified in the format
// width, then blanks; in the wide encoding a number is the format's text alone.
class FormatExtTest : public HostExtTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, and TearDown undoes the two in the opposite order.
    HostExtTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("durafit_fmtext_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    HostExtTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  HostDataSet* dataSet() {
    std::ofstream(dir_ / "f.csv") << "x,b,s\n2.43,1.5,ab\n";
    std::ofstream(dir_ / "f.meta.json") << R"({"variables": {"x": {"format": "5.1"}}})";
    std::string why;
    vorn::DataSet* ds = vorn::dataLibrary().openFile((dir_ / "f.csv").string(), why);
    EXPECT_NE(ds, nullptr) << why;
    return ds->handle();
  }
  // Runs one value through an instance and returns the text as bytes, whichever form the output
  // takes.
  std::string run(HostFmtInstance* f, int32_t width, const void* in, int32_t len, int32_t* status = nullptr) {
    char16_t buf[40] = {};
    int32_t n = 0;
    // The capacity is given in bytes: 40 char16_t make 80.
    const int32_t st = fmtRun(f, width, 1, in, len, buf, 80, &n);
    if (status) *status = st;
    std::string out;
    // A wide instance writes char16_t and n counts those; a native one writes bytes into the same
    // buffer. The narrowing cast is enough for the ASCII text these tests produce.
    if (fmtKinds(f) & kFmtOutputWide)
      for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<char>(buf[i]));
    else
      out.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return out;
  }
  std::filesystem::path dir_;
};

TEST_F(FormatExtTest, NativeRunsFillTheFieldAsAFormattedRead) {
  HostDataSet* ds = dataSet();
  HostExtension* x = load(u"qvefmt");
  ASSERT_NE(x, nullptr);
  HostFmtInstance* fx = hostVarFmtResolve(nullptr, vorn::kEncodingNative, ds, 70, 1, 1, 0, x);
  HostFmtInstance* fb = hostVarFmtResolve(nullptr, vorn::kEncodingNative, ds, 2, 1, 1, 0, x);
  HostFmtInstance* fs = hostVarFmtResolve(nullptr, vorn::kEncodingNative, ds, 70, 3, 1, 0, x);
  EXPECT_EQ(fb, nullptr);  // only the formatted-read code 70
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fmtKinds(fx), 0u);
  const double v = 2.43, w = 1.5;
  EXPECT_EQ(run(fx, 5, &v, 8), "  2.4");
  // The format's five characters come first and three blanks fill the field to 8.
  EXPECT_EQ(run(fx, 8, &v, 8), "  2.4   ");
  // A field narrower than the format still shows the value: "2.4", not the first three characters
  // of "  2.4".
  EXPECT_EQ(run(fx, 3, &v, 8), "2.4");
  HostFmtInstance* fbest = hostVarFmtResolve(nullptr, vorn::kEncodingNative, ds, 70, 2, 1, 0, x);
  EXPECT_EQ(run(fbest, 12, &w, 8), "         1.5");
  EXPECT_EQ(run(fs, 4, "ab", 2), "ab  ");
  // Character text is cut on the right when the field is too short.
  EXPECT_EQ(run(fs, 1, "ab", 2), "a");
  // The data set has three variables, so number 9 resolves to nothing.
  EXPECT_EQ(hostVarFmtResolve(nullptr, vorn::kEncodingNative, ds, 70, 9, 1, 0, x), nullptr);
}

TEST_F(FormatExtTest, WideRunsGiveTheFormatsTextForTranscoding) {
  HostDataSet* ds = dataSet();
  HostExtension* x = load(u"qvefmt");
  HostFmtInstance* fx = hostVarFmtResolve(nullptr, vorn::kEncodingWide, ds, 70, 1, 1, 0, x);
  HostFmtInstance* fs = hostVarFmtResolve(nullptr, vorn::kEncodingWide, ds, 70, 3, 1, 0, x);
  EXPECT_EQ(fmtKinds(fx), kFmtOutputWide);
  // A number goes in as a double in either encoding, so only its output is wide; a character
  // variable is wide on both sides.
  EXPECT_EQ(fmtKinds(fs), kFmtOutputWide | kFmtInputWide);
  const double v = 2.43;
  EXPECT_EQ(run(fx, 5, &v, 8), "  2.4");
  const char16_t ab[] = u"ab";
  // The input length is in characters: 2 for "ab", although it takes four bytes.
  EXPECT_EQ(run(fs, 4, ab, 2), "ab  ");
}

}  // namespace
