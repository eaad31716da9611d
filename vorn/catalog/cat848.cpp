// Catalogue 848.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {848, 0, Severity::Note, ""},  // unused; keeps the table non-empty
    {848, 900, Severity::Note, "Knots for Spline Effect %s"},
    {848, 901, Severity::Note, "Basis Details for Spline Effect %s"},
    {848, 902, Severity::Note, "Basis Details for Variable %s in Spline Effect %s"},
    {848, 903, Severity::Note, "Knots"},
    {848, 904, Severity::Note, "Basis Details"},
    {848, 905, Severity::Note, "Constructed Effect Information"},
};
}  // namespace
std::span<const CatalogEntry> catalog848() { return kEntries; }
}  // namespace vorn
