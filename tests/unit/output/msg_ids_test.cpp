// The module's message names against the host's catalogues: every name is an
// entry of its catalogue, and every entry has a name, so that a message added
// on one side only, or renumbered, fails here.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <utility>
#include <vector>

#include "host/msg_ids.h"
#include "vorn/catalog/catalog.h"

namespace {

using Named = std::vector<std::pair<const char*, int32_t>>;

#define DURAFIT_MSG_ROW(name, number) {#name, number},
const Named k724{DURAFIT_MSGS_724(DURAFIT_MSG_ROW)};
const Named k174{DURAFIT_MSGS_174(DURAFIT_MSG_ROW)};
const Named k172{DURAFIT_MSGS_172(DURAFIT_MSG_ROW)};
const Named k210{DURAFIT_MSGS_210(DURAFIT_MSG_ROW)};
#undef DURAFIT_MSG_ROW

struct Catalogue {
  int32_t number;
  const Named* names;
  std::span<const vorn::CatalogEntry> (*entries)();
};
const Catalogue kCatalogues[] = {
    {msg724::kCatalog, &k724, vorn::catalog724},
    {msg174::kCatalog, &k174, vorn::catalog174},
    {msg172::kCatalog, &k172, vorn::catalog172},
    {msg210::kCatalog, &k210, vorn::catalog210},
};

TEST(MessageNames, EachNameIsAnEntryOfItsCatalogue) {
  for (const Catalogue& c : kCatalogues) {
    std::set<int32_t> numbers;
    for (const auto& [name, number] : *c.names) {
      EXPECT_TRUE(numbers.insert(number).second) << c.number << "/" << number << " named twice (" << name << ")";
      bool found = false;
      for (const vorn::CatalogEntry& e : c.entries()) found = found || e.number == number;
      EXPECT_TRUE(found) << name << " = " << c.number << "/" << number << " is not in the catalogue";
    }
  }
}

TEST(MessageNames, EachEntryOfTheCatalogueHasAName) {
  for (const Catalogue& c : kCatalogues) {
    for (const vorn::CatalogEntry& e : c.entries()) {
      if (e.number == 0 && e.text[0] == '\0') continue;  // the table's filler
      bool named = false;
      for (const auto& row : *c.names) named = named || row.second == e.number;
      EXPECT_TRUE(named) << c.number << "/" << e.number << " \"" << e.text << "\" has no name";
    }
  }
}

}  // namespace
