// Catalogue 172.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {172, 0, Severity::Note, ""},  // unused; keeps the table non-empty
};
}  // namespace
std::span<const CatalogEntry> catalog172() { return kEntries; }
}  // namespace vorn
