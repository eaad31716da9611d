// Catalogue 848.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
// The same wording may stand under several numbers: 941 and 959 are both "Standardization", 963
// and 981 both "Details". A lookup goes by number, so they do not clash, and one can be reworded
// without touching the other. In 902 the variable comes first and the effect second; both are %s,
// so swapped arguments would print with no sign of an error. With Age and spl it gives "Basis
// Details for Variable Age in Spline Effect spl".
const CatalogEntry kEntries[] = {
    {848, 0, Severity::Note, ""},  // unused; keeps the table non-empty
    {848, 900, Severity::Note, "Knots for Spline Effect %s"},
    {848, 901, Severity::Note, "Basis Details for Spline Effect %s"},
    {848, 902, Severity::Note, "Basis Details for Variable %s in Spline Effect %s"},
    {848, 903, Severity::Note, "Knots"},
    {848, 904, Severity::Note, "Basis Details"},
    {848, 905, Severity::Note, "Constructed Effect Information"},
    {848, 906, Severity::Note, "Levels of Multimember Effect %s"},
    {848, 907, Severity::Note, "Levels"},
    {848, 908, Severity::Note, "Levels of Collection Effect %s"},
    {848, 940, Severity::Note, "Standardization of Polynomial Effect %s"},
    {848, 941, Severity::Note, "Standardization"},
    {848, 950, Severity::Note, "Details of Polynomial Effect %s"},
    {848, 951, Severity::Note, "Number of Variables"},
    {848, 952, Severity::Note, "Degree"},
    {848, 953, Severity::Note, "Highest Power of a Variable"},
    {848, 954, Severity::Note, "Number of Terms"},
    {848, 955, Severity::Note, "Standardization Method"},
    {848, 956, Severity::Note, "Moments"},
    {848, 957, Severity::Note, "Weighted Moments"},
    {848, 958, Severity::Note, "Range"},
    {848, 959, Severity::Note, "Standardization"},
    {848, 960, Severity::Note, "Center"},
    {848, 961, Severity::Note, "Scale"},
    {848, 962, Severity::Note, "Center and Scale"},
    {848, 963, Severity::Note, "Details"},
    {848, 970, Severity::Note, "Levels of %s by Period in Lag Effect %s"},
    {848, 971, Severity::Note, "Lag Design"},
    {848, 972, Severity::Note, "Values of %s by Period in Lag Effect %s"},
    {848, 980, Severity::Note, "Details of Lag Effect %s"},
    {848, 981, Severity::Note, "Details"},
    {848, 982, Severity::Note, "Number of Periods Lagged"},
    {848, 983, Severity::Note, "Period Variable"},
    {848, 984, Severity::Note, "Lagged Variable"},
    {848, 985, Severity::Note, "Design Role Variable"},
    {848, 986, Severity::Note, "Subject Variable"},
    {848, 987, Severity::Note, "Subject Variable %d"},
};
}  // namespace
// The switch in catalogFind needs a case for each such function. Without the case for 848, these
// rows would be out of reach and number 900 would be shown as "Message 848/900" followed by its
// arguments.
std::span<const CatalogEntry> catalog848() { return kEntries; }
}  // namespace vorn
