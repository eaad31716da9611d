// The LTS reference fits of data/make_lts_expected.R, looked up by name.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace ltsref {

struct LtsRef {
  const char* name;
  int h;
  std::vector<double> coef;
  double sLts, wScale;
  std::vector<int> outliers;
  bool exhaustive;
};
#include "data/lts_expected.inc"

inline const LtsRef& ref(const std::string& name) {
  for (const LtsRef& r : kLtsRefs)
    if (name == r.name) return r;
  throw std::runtime_error("no reference " + name);
}

}  // namespace ltsref
