// A model description built from EFFECT statements, with its records and the
// catalogue-174 messages of the last build read back.
#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "unit/model_desc/model_fixture.h"

namespace effects_test {

using modeldesc_test::ModelTest;

struct Rec {
  std::string name;
  int32_t head;
  int continuation;
  int primary;
  int32_t pieces;
  bool operator==(const Rec&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rec& r) {
  return o << "{" << r.name << " " << r.head << " " << r.continuation << " " << r.primary << " " << r.pieces << "}";
}

class Records : public ModelTest {
 protected:
  std::vector<Rec> recs() const {
    std::vector<Rec> out;
    for (int32_t x = 0; x < m_->ceCount; ++x) {
      const ConstructedEffect& c = m_->ces[x];
      out.push_back({std::string(c.name, static_cast<size_t>(c.nameLength)), c.primary, c.isContinuation,
                     c.isPrimary, c.pieceCount});
    }
    return out;
  }
  // Builds the description; messages before it are not msgs()'.
  int32_t describe(const std::string& statements) {
    mark_ = step().contains("messages") ? step()["messages"].size() : 0;
    return ModelTest::describe(statements);
  }
  // (catalogue 174 number, arguments as text) of the last description's messages.
  std::vector<std::pair<int, std::string>> msgs() {
    std::vector<std::pair<int, std::string>> out;
    const auto& all = step()["messages"];
    for (size_t i = mark_; i < all.size(); ++i) {
      const auto& m = all[i];
      if (m["catalog"] != 174) continue;
      std::string args;
      for (const auto& a : m["args"]) args += (args.empty() ? "" : ",") + (a.is_string() ? a.get<std::string>() : a.dump());
      out.emplace_back(m["number"].get<int>(), args);
    }
    return out;
  }
  size_t mark_ = 0;
  static std::string text(const char* t, int32_t n) { return t != nullptr ? std::string(t, static_cast<size_t>(n)) : ""; }
};

}  // namespace effects_test
