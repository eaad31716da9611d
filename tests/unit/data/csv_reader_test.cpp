// The CSV reader's blocks and threads: a row may straddle blocks, a quoted
// cell may hold line ends and commas, and the values and their order never
// depend on the block size or the thread count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/data/csv_reader.h"
#include "vorn/data/missing.h"

namespace {

struct Expected {
  std::vector<double> x;
  std::vector<std::string> c;
};

// Rows of a number column and a text column, with quoted cells that hold
// commas, doubled quotes, LF and CRLF, missing codes and CRLF row ends.
std::string makeCsv(int rows, Expected& e) {
  std::string csv = "x,c\r\n";
  for (int i = 0; i < rows; ++i) {
    double x = (i * 7919 % 1009) / 8.0 - 50;
    std::string xs = std::to_string(x);
    if (i % 11 == 0) {
      xs = i % 22 == 0 ? "." : ".B";
      x = vorn::missingValue(i % 22 == 0 ? '.' : 'B');
    }
    std::string c, cs;
    switch (i % 5) {
      case 0: c = "plain" + std::to_string(i); cs = c; break;
      case 1: c = "a,\"b\"\nc" + std::to_string(i % 7); cs = "\"a,\"\"b\"\"\nc" + std::to_string(i % 7) + "\""; break;
      case 2: c = "line\r\nend"; cs = " \"line\r\nend\" "; break;
      case 3: c = ""; cs = ""; break;
      default: c = "."; cs = "\".\""; break;
    }
    e.x.push_back(x);
    e.c.push_back(c);
    csv += xs + "," + cs + (i % 2 ? "\r\n" : "\n");
  }
  return csv;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CsvReader, BlockSizesAndThreadCountsGiveTheSameValues) {
  Expected e;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("csv_reader_" + std::to_string(::getpid()) + ".csv")).string();
  std::ofstream(path, std::ios::binary) << makeCsv(3000, e);
  for (size_t block : {size_t{16}, size_t{100}, size_t{4097}, size_t{65536}, size_t{32} << 20})
    for (int32_t threads : {1, 3, 8}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(threads));
      vorn::setCsvBlockBytes(block);
      vorn::setCsvReadThreads(threads);
      vorn::CsvReader r;
      std::string why;
      ASSERT_TRUE(r.open(path, why)) << why;
      ASSERT_EQ(r.header(), (std::vector<std::string>{"x", "c"}));
      std::vector<vorn::CsvColumn> cols(2);
      int64_t rows = 0;
      ASSERT_TRUE(r.read(cols, rows, why)) << why;
      ASSERT_EQ(rows, 3000);
      ASSERT_EQ(cols[0].type, vorn::CsvType::Numeric);
      ASSERT_EQ(cols[1].type, vorn::CsvType::Character);
      EXPECT_EQ(cols[1].firstText, "plain0");
      EXPECT_EQ(cols[1].firstTextLine, 2);
      int bad = 0;
      for (int64_t i = 0; i < rows && bad < 5; ++i) {
        if (!sameBits(cols[0].numbers[i], e.x[i])) ++bad, ADD_FAILURE() << "x of row " << i;
        if (cols[1].text.at(i) != e.c[i]) ++bad, ADD_FAILURE() << "c of row " << i << ": " << cols[1].text.at(i);
      }
      size_t longest = 0;
      for (const std::string& c : e.c) longest = std::max(longest, c.size());
      EXPECT_EQ(cols[1].longest, longest);
    }
  vorn::setCsvBlockBytes(size_t{32} << 20);
  vorn::setCsvReadThreads(0);
  std::filesystem::remove(path);
}

// The line an error names counts the line ends inside quoted cells too.
TEST(CsvReader, ErrorsNameTheLineAcrossBlocks) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("csv_reader_e" + std::to_string(::getpid()) + ".csv")).string();
  std::string csv = "x,c\n";
  for (int i = 0; i < 500; ++i) csv += std::to_string(i) + ",\"two\nlines\"\n";
  csv += "7,8,9\n";  // line 2 + 1000
  std::ofstream(path, std::ios::binary) << csv;
  for (size_t block : {size_t{64}, size_t{32} << 20}) {
    vorn::setCsvBlockBytes(block);
    vorn::setCsvReadThreads(4);
    vorn::CsvReader r;
    std::string why;
    ASSERT_TRUE(r.open(path, why)) << why;
    std::vector<vorn::CsvColumn> cols(2);
    int64_t rows = 0;
    EXPECT_FALSE(r.read(cols, rows, why));
    EXPECT_NE(why.find("line 1002 has more cells than the header"), std::string::npos) << why;
  }
  vorn::setCsvBlockBytes(size_t{32} << 20);
  vorn::setCsvReadThreads(0);
  std::filesystem::remove(path);
}

// Both passes read one open file: a file put at the path between them (what
// another run's commit does) is not read, and a file changed in place fails
// with a message instead of mixing rows of two files.
std::string gSwapPath;
std::string gSwapWith;
void replaceByRename(const std::string& path) {
  const std::string tmp = path + ".new";
  std::ofstream(tmp, std::ios::binary) << gSwapWith;
  std::filesystem::rename(tmp, path);
}
void rewriteInPlace(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << gSwapWith; }

TEST(CsvReader, AFileChangedBetweenThePassesIsNeverMixed) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("csv_reader_s" + std::to_string(::getpid()) + ".csv")).string();
  std::string before = "x,c\n", longer = "x,c\n", shorter = "x,c\n";
  for (int i = 0; i < 400; ++i) before += std::to_string(i) + ",a" + std::to_string(i % 3) + "\n";
  for (int i = 0; i < 900; ++i) longer += std::to_string(-i) + ",bb\n";
  for (int i = 0; i < 5; ++i) shorter += "1,c\n";
  const struct {
    const char* what;
    void (*change)(const std::string&);
    const std::string* with;
    const char* fails;  // null: reads the file as it was when opened
  } kCases[] = {
      {"a longer file put at the path", replaceByRename, &longer, nullptr},
      {"a shorter file put at the path", replaceByRename, &shorter, nullptr},
      {"rewritten longer in place", rewriteInPlace, &longer, "changed while it was read"},
      {"rewritten shorter in place", rewriteInPlace, &shorter, "changed while it was read"},
  };
  for (const auto& c : kCases)
    for (size_t block : {size_t{64}, size_t{32} << 20}) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
      gSwapWith = *c.with;
      vorn::setCsvBlockBytes(block);
      vorn::setCsvReadThreads(3);
      vorn::setCsvBetweenPassesHook(c.change);
      vorn::CsvReader r;
      std::string why;
      ASSERT_TRUE(r.open(path, why)) << why;
      std::vector<vorn::CsvColumn> cols(2);
      int64_t rows = 0;
      const bool ok = r.read(cols, rows, why);
      vorn::setCsvBetweenPassesHook(nullptr);
      if (c.fails != nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find(c.fails), std::string::npos) << why;
        continue;
      }
      ASSERT_TRUE(ok) << why;
      ASSERT_EQ(rows, 400);
      ASSERT_EQ(cols[0].numbers.size(), 400u);
      ASSERT_EQ(cols[1].text.offsets.size(), 401u);
      EXPECT_EQ(cols[0].numbers[399], 399);
      EXPECT_EQ(cols[1].text.at(399), "a0");
    }
  vorn::setCsvBlockBytes(size_t{32} << 20);
  vorn::setCsvReadThreads(0);
  std::filesystem::remove(path);
}

// The reader's threads: every share runs once whatever thread fails to
// start, and an exception of a share reaches the caller after every share
// ended (never std::terminate).
TEST(CsvReader, ThreadsThatFailToStartOrThrowEndCleanly) {
  const struct {
    int32_t failStartAt;  // 0: every thread starts
    int32_t throwIn;      // the share that throws, -1 for none
  } kCases[] = {{0, -1}, {1, -1}, {4, -1}, {7, -1}, {0, 0}, {0, 5}, {3, 6}, {1, 2}, {2, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("thread start " + std::to_string(c.failStartAt) + " fails, share " + std::to_string(c.throwIn) +
                 " throws");
    std::vector<int> ran(8, 0);
    vorn::setCsvFailThreadStartAt(c.failStartAt);
    bool thrown = false;
    try {
      vorn::csvParallelFor(8, [&](int32_t k) {
        ++ran[static_cast<size_t>(k)];
        if (k == c.throwIn) throw std::runtime_error("share " + std::to_string(k));
      });
    } catch (const std::runtime_error& e) {
      thrown = true;
      EXPECT_EQ(e.what(), "share " + std::to_string(c.throwIn));
    }
    vorn::setCsvFailThreadStartAt(0);
    EXPECT_EQ(thrown, c.throwIn >= 0);
    EXPECT_EQ(ran, std::vector<int>(8, 1));
  }
}

// A file read while thread starts fail reads the same values.
TEST(CsvReader, AFailedThreadStartReadsTheSameValues) {
  Expected e;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("csv_reader_t" + std::to_string(::getpid()) + ".csv")).string();
  std::ofstream(path, std::ios::binary) << makeCsv(3000, e);
  for (int32_t failAt : {1, 2, 5}) {
    SCOPED_TRACE(failAt);
    vorn::setCsvBlockBytes(4097);
    vorn::setCsvReadThreads(4);
    vorn::setCsvFailThreadStartAt(failAt);
    vorn::CsvReader r;
    std::string why;
    ASSERT_TRUE(r.open(path, why)) << why;
    std::vector<vorn::CsvColumn> cols(2);
    int64_t rows = 0;
    ASSERT_TRUE(r.read(cols, rows, why)) << why;
    vorn::setCsvFailThreadStartAt(0);
    ASSERT_EQ(rows, 3000);
    for (int64_t i = 0; i < rows; ++i) {
      ASSERT_TRUE(sameBits(cols[0].numbers[i], e.x[i])) << i;
      ASSERT_EQ(cols[1].text.at(i), e.c[i]) << i;
    }
  }
  vorn::setCsvBlockBytes(size_t{32} << 20);
  vorn::setCsvReadThreads(0);
  std::filesystem::remove(path);
}

// Reads the file in blocks of `block` bytes on `threads` threads.
bool readCsv(const std::string& path, size_t block, int32_t threads, std::vector<vorn::CsvColumn>& cols,
             int64_t& rows, std::string& why) {
  vorn::setCsvBlockBytes(block);
  vorn::setCsvReadThreads(threads);
  vorn::CsvReader r;
  return r.open(path, why) && r.read(cols, rows, why);
}

// Cells of every length around the 16 bytes the cell scan takes at a time:
// the comma or row end that closes a cell is found wherever it falls, a
// quote just past a row's end (the next row's quoted cell) is not the row's,
// and a stray quote is found at any offset of a long cell.
TEST(CsvReader, CellEndsAtEveryOffset) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("csv_reader_o" + std::to_string(::getpid()) + ".csv")).string();
  std::string csv = "x,c\n";
  std::vector<std::string> xs, cs;
  for (int len = 1; len <= 40; ++len) {
    const std::string x = len == 1 ? "7" : "7." + std::string(static_cast<size_t>(len - 2), '5');
    const std::string c(static_cast<size_t>(len), static_cast<char>('a' + len % 26));
    const std::string pad(static_cast<size_t>(len % 3), ' ');
    csv += x + pad + "," + c + (len % 2 ? "\n" : "\r\n");
    csv += "\"" + x + "\",\"" + c + "\"\n";  // quoted: a quote right after the row end before
    xs.insert(xs.end(), {x, x});
    cs.insert(cs.end(), {c, c});
  }
  std::ofstream(path, std::ios::binary) << csv;
  for (size_t block : {size_t{16}, size_t{4097}, size_t{32} << 20})
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", threads " + std::to_string(threads));
      std::vector<vorn::CsvColumn> cols(2);
      int64_t rows = 0;
      std::string why;
      ASSERT_TRUE(readCsv(path, block, threads, cols, rows, why)) << why;
      ASSERT_EQ(rows, static_cast<int64_t>(xs.size()));
      ASSERT_EQ(cols[0].type, vorn::CsvType::Numeric);
      for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(sameBits(cols[0].numbers[i], std::strtod(xs[i].c_str(), nullptr))) << i;
        EXPECT_EQ(cols[1].text.at(static_cast<int64_t>(i)), cs[i]) << i;
      }
    }

  for (int at : {1, 14, 15, 16, 17, 31, 32, 38}) {
    SCOPED_TRACE("quotes at offset " + std::to_string(at));
    std::string cell(40, 'z');
    cell.replace(static_cast<size_t>(at), 2, "\"\"");  // a pair, so that no quoted cell stays open
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "x,c\n1,ok\n2," << cell << ",\n3,ok\n";
    for (int32_t threads : {1, 4}) {
      std::vector<vorn::CsvColumn> cols(2);
      int64_t rows = 0;
      std::string why;
      EXPECT_FALSE(readCsv(path, size_t{32} << 20, threads, cols, rows, why));
      EXPECT_NE(why.find("line 3 has a quote inside an unquoted cell"), std::string::npos) << why;
    }
  }
  vorn::setCsvBlockBytes(size_t{32} << 20);
  vorn::setCsvReadThreads(0);
  std::filesystem::remove(path);
}

TEST(CsvReader, NumbersAndTheirNeighbours) {
  const struct {
    const char* text;
    bool number;
    double value;
  } kCases[] = {
      {"1.5", true, 1.5},   {"-2", true, -2},        {"+3", true, 3},         {"1e3", true, 1000},
      {" 4 ", true, 4},     {".5", true, 0.5},       {"5.", true, 5},         {"-0", true, -0.0},
      {"1e400", false, 0},  {"inf", false, 0},       {"nan", false, 0},       {"++1", false, 0},
      {"1,5", false, 0},    {"0x10", false, 0},      {"", false, 0},          {"4.9e-324", true, 4.9e-324},
      // Too small for a double: 0 of the sign, as rounding gives; too large
      // is not a number, however the digits put it.
      {"1e-400", true, 0},  {"-2e-324", true, -0.0}, {"0.0001e-320", true, 0}, {"1e+400", false, 0},
      {"0.001e312", false, 0}, {"0.001e311", true, 1e308},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    double v = 0;
    EXPECT_EQ(vorn::parseCsvNumber(c.text, v), c.number);
    if (c.number) EXPECT_TRUE(sameBits(v, c.value)) << v;
  }
}

}  // namespace
