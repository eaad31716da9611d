// The MM reference fits of data/make_mm_expected.R, looked up by name.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace mmref {

// One fit of the script: its start (data scale), fixed scale, estimates,
// standard errors (empty when not compared) and what else the row needs.
struct Row {
  const char* name;
  std::vector<double> start;
  double sigma;
  std::vector<double> estimates, stdErrs, extra;
};
inline const Row kRows[] = {
#include "data/mm_expected.inc"
};

inline const Row& expected(const std::string& name) {
  for (const Row& r : kRows)
    if (name == r.name) return r;
  throw std::runtime_error("no expected row " + name);
}

}  // namespace mmref
