// TEST statements through vorn on the stack-loss data: the expected rows
// of a tests table and of ParameterEstimatesR, and the data sets the M and
// MM cases share (the rows as they are, and two BY groups: the first 10
// rows, then all 21).
#pragma once
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "e2e_fixture.h"

struct TestExpected {
  const char* name;
  std::vector<double> v;  // Rho stat, lambda, chisq, prob; Rn2, prob; 4 estimates; 4 standard errors
};

inline const TestExpected& findExpected(const std::vector<TestExpected>& table, const std::string& name) {
  for (const TestExpected& e : table)
    if (name == e.name) return e;
  throw std::runtime_error("no expected test " + name);
}

inline const std::string kModel = "model stackloss = airflow watertemp acidconc";

class TestStmtBase : public VornRun {
 protected:
  using Msgs = std::vector<std::pair<int, int>>;

  void SetUp() override {
    VornRun::SetUp();
    csv_ = readData("stackloss.csv");
    writeFile("sl.csv", csv_);
    std::stringstream in(csv_), out;
    std::string line;
    std::getline(in, line);
    out << "b," << line << '\n';
    std::vector<std::string> rows;
    while (std::getline(in, line))
      if (!line.empty()) rows.push_back(line);
    for (size_t i = 0; i < 10; ++i) out << "1," << rows[i] << '\n';
    for (const auto& r : rows) out << "2," << r << '\n';
    writeFile("slby.csv", out.str());
  }
  int returnCode() const { return stepAt(0)["returnCode"].get<int>(); }

  // The rows of a tests table against the expected values: 1e-6 relative,
  // the fits stopping at relative changes of 1e-8. Rho first, then Rn2.
  static void expectRows(const nlohmann::json& table, const TestExpected& e, int df, bool rho = true, bool rn2 = true,
                         size_t first = 0) {
    const auto& rows = table["rows"];
    ASSERT_EQ(rows.size(), static_cast<size_t>(rho) + static_cast<size_t>(rn2));
    auto near = [](const nlohmann::json& got, double want) {
      EXPECT_NEAR(got.get<double>(), want, 1e-6 * std::fabs(want));
    };
    size_t k = 0;
    if (rho) {
      const auto& r = rows[k++];
      EXPECT_EQ(r[first], "Rho");
      near(r[first + 1], e.v[0]);
      near(r[first + 2], e.v[1]);
      EXPECT_EQ(r[first + 3], df);
      near(r[first + 4], e.v[2]);
      near(r[first + 5], e.v[3]);
    }
    if (rn2) {
      const auto& r = rows[k];
      EXPECT_EQ(r[first], "Rn2");
      near(r[first + 1], e.v[4]);
      EXPECT_EQ(r[first + 2], "-");
      EXPECT_EQ(r[first + 3], df);
      near(r[first + 4], e.v[4]);
      near(r[first + 5], e.v[5]);
    }
  }
  // ParameterEstimatesR: the reduced estimates and standard errors (1e-5:
  // formed at residuals converged to 1e-8), tested columns DF 0.
  static void expectReduced(const nlohmann::json& table, const TestExpected& e) {
    const auto& rows = table["rows"];
    ASSERT_EQ(rows.size(), 5u);
    for (size_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const double est = e.v[6 + k], se = e.v[10 + k];
      if (se == 0.0) {
        EXPECT_EQ(rows[k][1], 0);
        EXPECT_EQ(rows[k][2], 0.0);
        continue;
      }
      EXPECT_EQ(rows[k][1], 1);
      EXPECT_NEAR(rows[k][2].get<double>(), est, 1e-6 * std::fabs(est));
      EXPECT_NEAR(rows[k][3].get<double>(), se, 1e-5 * se);
    }
    EXPECT_EQ(rows[4][0], "Scale");
    EXPECT_EQ(rows[4][1], 0);
  }

  std::string csv_;
};
