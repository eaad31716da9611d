// Wide tables in the listing: every continuation panel repeats the table's
// label columns, the line width follows options linesize= and --linesize,
// p-values show 4 decimals (or <.0001) and decimal points line up.
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using nlohmann::json;

// Stack loss with a text ID column and a text column of three levels.
std::string stacklossWithDay() {
  std::istringstream in(readData("stackloss.csv"));
  std::string line, out;
  for (int k = 0; std::getline(in, line); ++k) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += (k == 0 ? std::string("day,shift") : "d" + std::to_string(k) + "," + "abc"[k % 3]) + "," + line + "\n";
  }
  return out;
}

class ListingPanels : public VornRun {
 protected:
  // The panels of the table headed `title`: each a list of lines, the
  // column header first. A block after the first is a continuation panel
  // when it has as many lines and its first row starts with the same label.
  std::vector<std::vector<std::string>> panels(const std::string& title) const {
    std::istringstream in(listing_);
    std::string line;
    while (std::getline(in, line) && line != title) {
    }
    std::getline(in, line);  // the title's rule
    auto block = [&in] {
      std::vector<std::string> b;
      std::string l;
      while (std::getline(in, l) && !l.empty()) b.push_back(l);
      return b;
    };
    auto first = [](const std::string& l) { return l.substr(0, l.find(' ')); };
    std::vector<std::vector<std::string>> out{block()};
    for (auto next = block(); next.size() == out[0].size() && next.size() > 2 && first(next[2]) == first(out[0][2]);
         next = block())
      out.push_back(next);
    return out;
  }
};

struct PanelCase {
  const char* name;
  const char* options;  // program lines before the step
  const char* args;     // command line
  const char* statements;
  const char* title;
  std::vector<std::string> labels;  // leading column headers every panel starts with
  size_t width;
  size_t minPanels;
};

TEST_F(ListingPanels, EveryPanelRepeatsTheLabelColumns) {
  const PanelCase cases[] = {
      {"estimates at the default width", "", "", "model stackloss = airflow watertemp acidconc;",
       "Parameter Estimates", {"Parameter"}, 100, 2},
      {"class levels are label columns", "", "", "class shift; model stackloss = airflow shift;", "Parameter Estimates",
       {"Parameter", "Level1"}, 100, 2},
      {"Obs and ID columns", "options linesize=64;", "",
       "id day; model stackloss = airflow watertemp acidconc / diagnostics(all) leverage;", "Diagnostics",
       {"Obs", "day"}, 64, 2},
      {"command line width", "", "--linesize 64", "model stackloss = airflow watertemp acidconc;",
       "Parameter Estimates", {"Parameter"}, 64, 3},
      {"wide lines hold the whole table", "options linesize=200;", "",
       "model stackloss = airflow watertemp acidconc;", "Parameter Estimates", {"Parameter"}, 200, 1},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("d.csv", stacklossWithDay());
    ASSERT_EQ(run(std::string(c.options) + "\nproc durafit data=d; " + c.statements + " run;", c.args), 0) << log_;
    const auto ps = panels(c.title);
    ASSERT_GE(ps.size(), c.minPanels) << listing_;
    if (c.minPanels == 1) EXPECT_EQ(ps.size(), 1u) << listing_;
    for (const auto& p : ps) {
      std::istringstream header(p.at(0));
      for (const std::string& label : c.labels) {
        std::string word;
        header >> word;
        EXPECT_EQ(word, label) << p.at(0);
      }
      for (const std::string& line : p) EXPECT_LE(line.size(), c.width) << line;
      // Every panel has the table's rows.
      EXPECT_EQ(p.size(), ps[0].size());
    }
  }
}

// p-values: 4 decimals, <.0001 below 0.0001, in the listing only; the
// transcript keeps every digit.
TEST_F(ListingPanels, PValuesShowFourDecimals) {
  writeFile("d.csv", stacklossWithDay());
  ASSERT_EQ(run("options linesize=256; proc durafit data=d; model stackloss = airflow watertemp acidconc; run;"), 0);
  const json pe = object("ParameterEstimates");
  const auto p = columnNumbers(pe, "ProbChiSq");
  ASSERT_EQ(p.size(), 5u);
  const auto ps = panels("Parameter Estimates");
  ASSERT_EQ(ps.size(), 1u);
  const size_t at = ps[0][0].find("Pr > ChiSq");
  ASSERT_NE(at, std::string::npos) << ps[0][0];
  for (size_t r = 0; r < 4; ++r) {
    const std::string line = ps[0][r + 2];
    std::string cell = line.substr(at);
    cell.erase(0, cell.find_first_not_of(' '));
    char expect[16];
    std::snprintf(expect, sizeof expect, "%.4f", p[r]);
    EXPECT_EQ(cell, p[r] < 1e-4 ? std::string("<.0001") : std::string(expect)) << line;
    // The last digit of the p-value ends where the label does.
    EXPECT_EQ(line.size(), at + std::string("Pr > ChiSq").size()) << line;
  }
  EXPECT_GT(p[1], 0);
  EXPECT_LT(p[1], 1e-4);  // airflow: <.0001 in the listing, the value itself in the transcript
}

// Decimal points of a column line up: the distance from each number's point
// (or its end) to the column's right edge is the same.
TEST_F(ListingPanels, DecimalPointsLineUp) {
  writeFile("d.csv", stacklossWithDay());
  ASSERT_EQ(run("options linesize=256; proc durafit data=d; model stackloss = airflow watertemp acidconc; run;"), 0);
  const auto ps = panels("Parameter Estimates");
  ASSERT_EQ(ps.size(), 1u);
  const std::string& header = ps[0][0];
  const size_t end = header.find("Estimate") + std::string("Estimate").size();
  size_t b = end;  // the column starts where its rule of dashes does
  while (b > 0 && ps[0][1][b - 1] == '-') --b;
  std::vector<size_t> points;
  for (size_t r = 2; r < ps[0].size(); ++r) {
    const std::string& line = ps[0][r];
    const size_t dot = line.find('.', b);
    ASSERT_LT(dot, end) << line;
    points.push_back(dot);
  }
  for (size_t d : points) EXPECT_EQ(d, points[0]) << listing_;
}

// Widths outside 64..256: an error in the program, a usage error on the
// command line.
TEST_F(ListingPanels, WidthOutOfRange) {
  writeFile("d.csv", stacklossWithDay());
  EXPECT_EQ(run("options linesize=40; proc durafit data=d; model stackloss = airflow; run;"), 1);
  EXPECT_NE(log_.find("LINESIZE= must be an integer from 64 to 256"), std::string::npos) << log_;
  EXPECT_EQ(run("proc durafit data=d; model stackloss = airflow; run;", "--linesize 300"), 2);
}

}  // namespace
