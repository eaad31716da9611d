// Catalogue 172.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
// The row numbered 0 is passed over by catalogFind, so asking for 172/0 gives nullptr. The
// 2147483647 in 405 is plain text; that message takes one argument, the number of levels.
const CatalogEntry kEntries[] = {
    {172, 0, Severity::Note, ""},  // unused; keeps the table non-empty
    {172, 14, Severity::Warning, "The format of the CLASS variable %s is wider than its formatted width %d; its formatted values are truncated."},
    {172, 394, Severity::Error, "The REF= value does not name a level of the CLASS variable %s."},
    {172, 405, Severity::Error, "The coding matrix of a CLASS variable with %d levels would need more than 2147483647 bytes."},
};
}  // namespace
std::span<const CatalogEntry> catalog172() { return kEntries; }
}  // namespace vorn
