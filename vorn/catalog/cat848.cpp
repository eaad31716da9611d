// Catalogue 848.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {848, 0, Severity::Note, ""},  // unused; keeps the table non-empty
};
}  // namespace
std::span<const CatalogEntry> catalog848() { return kEntries; }
}  // namespace vorn
