// Catalogue 210.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
// The empty row numbered 0 counts as absent in a lookup. Number 1300 takes the count of statements
// as its one argument; 1100 and 1104 take none.
const CatalogEntry kEntries[] = {
    {210, 0, Severity::Note, ""},  // unused; keeps the table non-empty
    {210, 1100, Severity::Warning, "PLOTS=NONE is given with other plot requests; no plots are made."},
    {210, 1104, Severity::Warning, "Plots were requested, but graphics are off; no plots are made."},
    {210, 1300, Severity::Warning, "%d PERFORMANCE statements were given; only the last one is used."},
};
}  // namespace
std::span<const CatalogEntry> catalog210() { return kEntries; }
}  // namespace vorn
