/*
 * Exercises the text helpers on small literal inputs: justifying, copying, joining and comparing
 * fields, writing integers, looking up names and searching. The cases spell out conventions that
 * several helpers share: a field is padded with blanks and has no terminator, a negative output
 * size asks for a NUL-terminated string, and a search without a hit returns -1. The comparison
 * that ignores case is the one that runs on the host fixture, because its order depends on a host
 * option.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "frame/text/text.h"
#include "support/host_fixture.h"

namespace {
// Builds a double from its exact bit pattern, which the missing values below need because they are
// NaNs told apart by their payload.
double bits(uint64_t b) { return std::bit_cast<double>(b); }
}  // namespace

TEST(Justify, ModesOnSixByteField) {
  struct Case { char mode; const char* want; int32_t start; };
  // Two characters in six columns leave four blanks: R starts at 4 and C at 4 / 2 = 2. Mode n also
  // reports 2, where the text already stood.
  for (Case c : {Case{'L', "ab    ", 0}, Case{'R', "    ab", 4}, Case{'C', "  ab  ", 2}, Case{'n', "  ab  ", 2},
                 Case{'l', "ab    ", 0}, Case{'r', "    ab", 4}}) {
    char f[7] = "  ab  ";
    int32_t len = -1, start = -1;
    zjustify(f, 6, c.mode, &len, &start);
    EXPECT_EQ(std::string(f, 6), c.want) << c.mode;
    EXPECT_EQ(len, 2) << c.mode;
    EXPECT_EQ(start, c.start) << c.mode;
  }
}

TEST(Justify, EdgeFields) {
  char f[5] = "abc ";
  int32_t len, start;
  zjustify(f, 4, 'C', &len, &start);  // floor((4-3)/2) = 0: nothing moves
  EXPECT_EQ(std::string(f, 4), "abc ");
  EXPECT_EQ(start, 0);
  char blank[4] = "   ";
  // An all-blank field has length 0 and start 0 even when justified right, not a start at the
  // field's end.
  zjustify(blank, 3, 'R', &len, &start);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(std::string(blank, 3), "   ");
  // The text moves from column 1 to column 5, so its old and new places do not overlap and columns
  // 1 to 3 must be blanked. Both output pointers may be null.
  char moved[9] = " xyz    ";  // a right move longer than the text leaves no stale bytes
  zjustify(moved, 8, 'R', nullptr, nullptr);
  EXPECT_EQ(std::string(moved, 8), "     xyz");
}

TEST(CopyField, LengthConventions) {
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  // Size -4 means four bytes with the terminator, so three characters fit. The result is the
  // number of characters copied, without padding or terminator.
  EXPECT_EQ(zcopyfield("hello", 5, buf, -4), 3);
  EXPECT_EQ(std::string(buf), "hel");
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zcopyfield("hello", 5, buf, 8), 5);
  EXPECT_EQ(std::string(buf, 8), "hello   ");
  EXPECT_EQ(buf[8], '#');
  EXPECT_EQ(zcopyfield(nullptr, 5, buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "    ");
  // A negative source length counts as empty text.
  EXPECT_EQ(zcopyfield("abc", -2, buf, -5), 0);
  EXPECT_EQ(buf[0], '\0');
  char over[10] = "abcdef";  // overlapping source and destination
  EXPECT_EQ(zcopyfield(over + 1, 5, over, 6), 5);
  EXPECT_EQ(std::string(over, 6), "bcdef ");
}

TEST(CatPieces, RoomSeparatorsAndTerminator) {
  char buf[64];
  // Separator -1 means none. The result counts separators as well as text, but not the blanks that
  // fill the field.
  EXPECT_EQ(zcatpieces(buf, 40, -1, 2, "abc", 3, "de", 2), 5);
  EXPECT_EQ(std::string(buf, 40), "abcde" + std::string(35, ' '));
  EXPECT_EQ(zcatpieces(buf, 3, ',', 2, "a", 1, "b", 1), 3);
  EXPECT_EQ(std::string(buf, 3), "a,b");
  EXPECT_EQ(zcatpieces(buf, 2, ',', 2, "a", 1, "b", 1), 2);
  EXPECT_EQ(std::string(buf, 2), "a,");
  // Five characters fit before the terminator. The piece of length -1 is empty but keeps its
  // separator, giving "ab", ".", ".", and then only the "c" of "cd".
  EXPECT_EQ(zcatpieces(buf, -6, '.', 3, "ab", 2, "x", -1, "cd", 2), 5);
  EXPECT_STREQ(buf, "ab..c");
}

TEST(ItoaField, FitsAndOverflows) {
  struct Case { int32_t v; int32_t w; const char* want; int32_t rc; };
  // The sign takes a column, so -7 does not fit in one. The smallest 32-bit integer needs 11
  // columns, and its magnitude has no positive int32 counterpart.
  for (Case c : {Case{42, 5, "   42", 0}, Case{-7, 2, "-7", 0}, Case{-7, 1, "*", kFieldOverflow},
                 Case{123456, 5, "*****", kFieldOverflow}, Case{0, 3, "  0", 0},
                 Case{-2147483647 - 1, 11, "-2147483648", 0}, Case{-2147483647 - 1, 10, "**********", kFieldOverflow}}) {
    char f[16];
    EXPECT_EQ(zitoafield(c.v, f, c.w), c.rc) << c.v;
    EXPECT_EQ(std::string(f, c.w), c.want) << c.v;
  }
  char f[2] = "x";
  // With width 0 the overflow is reported, but no byte is written, not even an asterisk.
  EXPECT_EQ(zitoafield(1, f, 0), kFieldOverflow);
  EXPECT_EQ(f[0], 'x');
}

TEST(CmpPad, PaddingAndPositions) {
  struct Case { const char* a; uint64_t la; const char* b; uint64_t lb; int64_t want; };
  // The result is the 1-based position of the first difference, negative when the first text sorts
  // lower. The shorter text is extended with blanks: "AB" against "ABC" compares a blank with C at
  // position 3, giving -3. A tab sorts below the blank, so an extra tab makes the longer text the
  // lower one.
  for (Case c : {Case{"AB", 2, "AB  ", 4, 0}, Case{"AB", 2, "ABC", 3, -3}, Case{"ab", 2, "AB", 2, 1},
                 Case{"ABC", 3, "AB", 2, 3}, Case{"AB\t", 3, "AB", 2, -3}, Case{"AB", 2, "AB\t", 3, 3},
                 Case{nullptr, 7, "  ", 2, 0}, Case{"abcdefghij", 10, "abcdefghiz", 10, -10},
                 Case{"x", 1, "x            y", 14, -14}}) {
    EXPECT_EQ(zcmppad(c.a, c.la, c.b, c.lb), c.want) << (c.a ? c.a : "null") << " vs " << c.b;
  }
}

class CmpNoCase : public HostTest {};

TEST_F(CmpNoCase, UpperCaseTableAndLocale) {
  EXPECT_EQ(zcmpnocase("ab", 2, "AB", 2, 0), 0);
  // '_' (0x5F) sorts after 'A' (0x41) through the upper-case table...
  EXPECT_GT(zcmpnocase("_", 1, "a", 1, 0), 0);
  vorn::HostOptions opts;
  opts.collateLocale = true;
  start(opts);
  // ...but before it under the host's active locale comparison.
  EXPECT_LT(zcmpnocase("_", 1, "a", 1, 0), 0);
  EXPECT_EQ(zcmpnocase("ab", 2, "AB  ", 4, 0), 0);
}

TEST(KeyCmp, TypedKeys) {
  struct Rec { char pad[4]; double d; };
  auto cmpd = [](double x, double y) {
    // Length -1 selects a double at the given offset, 0 a 32-bit integer, and a positive length
    // that many bytes. The leading pad makes the offset nonzero, so ignoring it would show.
    Rec a{{}, x}, b{{}, y};
    return zkeycmp(&a, &b, -1, offsetof(Rec, d));
  };
  // The third byte is the complement of the character code: 0xD1 gives 0x2E for the dot and 0xD2
  // gives 0x2D for the dash. The dash therefore sorts before the dot, and the dot before A.
  const double dot = bits(0xFFFFD10000000000ull), dash = bits(0xFFFFD20000000000ull);
  const double gt = bits(0xFFFFC10000000000ull);  // code '>'
  const double A = bits(0xFFFFBE0000000000ull);   // code 'A'
  EXPECT_EQ(cmpd(dot, dash), 1);
  EXPECT_EQ(cmpd(dash, dot), -1);
  EXPECT_EQ(cmpd(dot, 0.0), -1);
  EXPECT_EQ(cmpd(A, -1e300), -1);
  EXPECT_EQ(cmpd(0.0, dot), 1);
  EXPECT_EQ(cmpd(0.0, gt), 1);
  EXPECT_EQ(cmpd(gt, 0.0), 0);
  EXPECT_EQ(cmpd(dot, gt), -1);
  EXPECT_EQ(cmpd(A, dot), 1);
  EXPECT_EQ(cmpd(dot, dot), 0);
  EXPECT_EQ(cmpd(1.5, 2.5), -1);
  int32_t i1 = -5, i2 = 3;
  EXPECT_EQ(zkeycmp(&i1, &i2, 0, 0), -1);
  const char s1[] = "ab\x90", s2[] = "ab\x10";
  EXPECT_EQ(zkeycmp(s1, s2, 3, 0), 1);  // bytes compare unsigned
  EXPECT_EQ(zkeycmp(s1, s2, 2, 0), 0);
}

TEST(NameGet, ChainOfBlocks) {
  // Block layout: next at 8, last index at 0x14, length-prefixed names from 0x18.
  auto block = [](int32_t last, std::vector<std::string> names) {
    std::vector<unsigned char> b(0x18);
    std::memcpy(b.data() + 0x14, &last, 4);
    for (const auto& n : names) {
      b.push_back(static_cast<unsigned char>(n.size()));
      b.insert(b.end(), n.begin(), n.end());
    }
    return b;
  };
  auto b1 = block(2, {"x", "yy", "zzz"});
  // The last index counts through the whole chain: the first block holds 0 to 2 and the second 3
  // and 4. Its next pointer stays zero, which ends the chain.
  auto b2 = block(4, {"first2", "second2"});
  void* next = b2.data();
  std::memcpy(b1.data() + 8, &next, sizeof next);
  const char* t = nullptr;
  int32_t n = -1;
  struct Case { int32_t i; const char* want; };
  for (Case c : {Case{0, "x"}, Case{2, "zzz"}, Case{3, "first2"}, Case{4, "second2"}, Case{-3, "x"}}) {
    ASSERT_EQ(znameget(b1.data(), c.i, &t, &n), 0) << c.i;
    // The length is needed because a name has no terminator; the next name's length byte follows
    // it directly.
    EXPECT_EQ(std::string(t, n), c.want);
  }
  t = nullptr;
  EXPECT_EQ(znameget(b1.data(), 5, &t, &n), 1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(znameget(nullptr, 0, &t, &n), 1);
}

TEST(Search, EmptyAndEdgeBuffers) {
  EXPECT_EQ(zindexc("", 0, 'a'), -1);
  EXPECT_EQ(zindexc("banana", 6, 'n'), 2);
  EXPECT_EQ(zverify("", 0, "a", 1), -1);
  // With an empty set no character is allowed, so the first one already fails, at position 0.
  EXPECT_EQ(zverify("abc", 3, "", 0), 0);
  EXPECT_EQ(zverify("aab", 3, "a", 1), 2);
  EXPECT_EQ(zverify("aba", 3, "ab", 2), -1);
  EXPECT_EQ(zallchar(' ', "", 0), 1);
  EXPECT_EQ(zallchar(' ', "  x", 3), 0);
  EXPECT_EQ(zindexstr("", 0, "a", 1), -1);
  EXPECT_EQ(zindexstr("", 0, "", 0), 0);
  // A null or empty search text is found at 0, even in an empty buffer. A length of -1 takes the
  // search text up to its NUL.
  EXPECT_EQ(zindexstr("", 0, nullptr, 3), 0);
  EXPECT_EQ(zindexstr("abc", 3, "", -1), 0);
  EXPECT_EQ(zindexstr("abcabd", 6, "abd", 3), 3);
  EXPECT_EQ(zindexstr("abcabd", 6, "abd", -1), 3);
  EXPECT_EQ(zindexstr("ab", 2, "abc", 3), -1);
  // Partial matches at 0, 1 and 2 must not make the search skip the real one at 3.
  EXPECT_EQ(zindexstr("aaaaab", 6, "aab", 3), 3);
}

TEST(Lengths, TrimAndStrings) {
  EXPECT_EQ(zlentrim(nullptr, 5), 0u);
  EXPECT_EQ(zlentrim("    ", 4), 0u);
  EXPECT_EQ(zlentrim("ab                   ", 21), 2u);
  // Only trailing blanks are cut; the leading and inner ones count.
  EXPECT_EQ(zlentrim(" a b ", 5), 4u);
  EXPECT_EQ(zsafestrlen(nullptr), 0);
  EXPECT_EQ(zsafestrlen("abcdefghijklmnopq"), 17);
  EXPECT_EQ(zwcslen(nullptr), 0);
  EXPECT_EQ(zwcslen(u"host.cpucount"), 13);
}
