// Catalogue 174.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {174, 0, Severity::Note, ""},  // unused; keeps the table non-empty
};
}  // namespace
std::span<const CatalogEntry> catalog174() { return kEntries; }
}  // namespace vorn
