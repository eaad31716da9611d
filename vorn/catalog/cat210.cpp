// Catalogue 210.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {210, 0, Severity::Note, ""},  // unused; keeps the table non-empty
};
}  // namespace
std::span<const CatalogEntry> catalog210() { return kEntries; }
}  // namespace vorn
