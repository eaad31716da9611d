// The typed reads of plot data rows, which the graphs use instead of JSON
// cells, say what the transcript's cells say: a number where a cell holds a
// number, a text where it holds a text (a missing or non-finite double is
// written as one), nothing otherwise.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "host/msg.h"
#include "vorn/output/compact_rows.h"

namespace {

using vorn::out::Column;
using vorn::out::CompactRows;

// The missing value of code c ('.', 'A'..'Z', '_') as the module sends it.
double missing(char c) {
  return std::bit_cast<double>((uint64_t{0xFFFF} << 48) | (uint64_t{static_cast<uint8_t>(~c)} << 40));
}

TEST(CompactRows, NumbersAndTextsAgreeWithTheCells) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double d, same;
    int32_t i;
    const char* text;
  };
  // `same` holds one value, then another: a column kept as one value at first.
  const std::vector<Row> rows = {
      {1.5, 2, 7, "ab  "}, {-0.0, 2, -3, ""}, {missing('.'), 2, 0, "x"}, {missing('A'), 2, 1, " y"},
      {std::nan(""), 2, 2, "z"}, {inf, 2, 3, "w"}, {-inf, 3, 4, "v"},
  };
  Row cur{};
  char fixed[5] = {};
  std::vector<Column> cols(4);
  cols[0].type = vtDouble, cols[0].binding = &cur.d;
  cols[1].type = vtDouble, cols[1].binding = &cur.same;
  cols[2].type = vtInt, cols[2].binding = &cur.i;
  cols[3].type = vtFixedChars, cols[3].length = 4, cols[3].binding = fixed;
  CompactRows store(cols);
  for (const Row& r : rows) {
    cur = r;
    std::memset(fixed, ' ', 4);
    std::memcpy(fixed, r.text, std::strlen(r.text));
    store.add(cols);
  }
  ASSERT_EQ(store.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t c = 0; c < 5; ++c) {  // column 4 is past the end of the row
      SCOPED_TRACE(testing::Message() << "row " << i << " column " << c);
      const nlohmann::json cell = store.cell(i, c);
      const double v = store.number(i, c);
      if (cell.is_number()) {
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(cell.get<double>()));
      } else {
        EXPECT_TRUE(std::isnan(v));
      }
      EXPECT_EQ(store.text(i, c), cell.is_string() ? cell.get<std::string>() : "");
    }
  }
  // The texts a missing and a non-finite double are written as.
  EXPECT_EQ(store.text(2, 0), ".");
  EXPECT_EQ(store.text(3, 0), ".A");
  EXPECT_EQ(store.text(5, 0), "Inf");
  EXPECT_EQ(store.number(1, 0), 0.0);
  EXPECT_TRUE(std::signbit(store.number(1, 0)));
  EXPECT_EQ(store.number(6, 1), 3);
  EXPECT_EQ(store.text(0, 3), "ab");
}

}  // namespace
