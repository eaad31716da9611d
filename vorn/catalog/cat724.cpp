// Catalogue 724: the procedure's own messages and labels.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {724, 0, Severity::Note, ""},
};
}  // namespace
std::span<const CatalogEntry> catalog724() { return kEntries; }
}  // namespace vorn
