// Catalogue 0: the host's own messages.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {0, 1, Severity::Label, "The DURAFIT Procedure"},
    {0, 2, Severity::Error, "Out of memory: a request for %d bytes could not be satisfied."},
    {0, 3, Severity::Error, "An output object did not handle a message (status %s)."},
    {0, 4, Severity::Error, "A host service failed with status %s."},
    {0, 5, Severity::Warning, "Floating-point overflow; the computation continues with the IEEE result."},
    {0, 6, Severity::Warning, "Floating-point division by zero; the computation continues with the IEEE result."},
    {0, 7, Severity::Warning, "Invalid floating-point operation; the computation continues with the IEEE result."},
    {0, 8, Severity::Note, "A host call reported status %s, which is tolerated."},
    {0, 9, Severity::Error, "Internal error: the host service %s is not available."},
    {0, 10, Severity::Error, "The step ended with code %d."},
    // The statement parser and the program reader.
    {0, 100, Severity::Error, "Syntax error at line %d, column %d: found %s, expected %s."},
    {0, 101, Severity::Error, "Line %d, column %d: %s."},
    {0, 102, Severity::Error, "Line %d, column %d: the value %s is out of range; it must be at least %d."},
    {0, 103, Severity::Error, "Line %d, column %d: the value %s is out of range; it must lie between %d and %d."},
    {0, 104, Severity::Error, "Line %d, column %d: the data set %s cannot be used: %s."},
    {0, 105, Severity::Error, "Line %d, column %d: %s."},
    {0, 106, Severity::Warning, "Line %d, column %d: data set options are not supported and are ignored: %s"},
    {0, 107, Severity::Error, "Line %d, column %d: a number list step given as %s is not supported."},
    {0, 108, Severity::Error, "Line %d, column %d: the number list from %g to %g by %g is empty or has more than 100000 values."},
    {0, 109, Severity::Error, "The variable list cannot be expanded: %s."},
    {0, 110, Severity::Error, "Line %d, column %d: %s is not a statement of a program; it is skipped."},
    {0, 111, Severity::Error, "Line %d, column %d: the procedure %s is not available; its step is skipped."},
    {0, 112, Severity::Error, "Line %d, column %d: %s."},
    {0, 113, Severity::Error, "The step has %d syntax errors; the rest of it is not parsed."},
    // Data sets.
    {0, 120, Severity::Error, "Data set %s is not sorted in %s order of the BY variable %s (observation %d)."},
    {0, 121, Severity::Error, "A record of data set %s could not be read (status %d)."},
    // The iteration history of the reweighted fits.
    {0, 235, Severity::Label, "Bias Test"},
    {0, 250, Severity::Label, "Iteration History"},
    {0, 251, Severity::Label, "Iteration"},
    {0, 252, Severity::Label, "Objective Function"},
    {0, 253, Severity::Label, "Scale"},
    // Shared tables of the procedure and output data set definitions.
    {0, 38, Severity::Label, "Parameter Estimates of the Reduced Model"},
    {0, 39, Severity::Label, "Parameter Estimates"},
    {0, 40, Severity::Label, "DF"},
    {0, 41, Severity::Label, "Estimate"},
    {0, 42, Severity::Label, "Standard Error"},
    {0, 45, Severity::Label, "Chi-Square"},
    {0, 46, Severity::Label, "Pr > ChiSq"},
    {0, 58, Severity::Label, "Number of Observations"},
    {0, 63, Severity::Label, "Class Level Information"},
    {0, 64, Severity::Label, "Class"},
    {0, 65, Severity::Label, "Levels"},
    {0, 66, Severity::Label, "Values"},
    {0, 67, Severity::Label, "Parameter Information"},
    {0, 68, Severity::Label, "Summary Statistics"},
    {0, 69, Severity::Label, "Q1"},
    {0, 70, Severity::Label, "Median"},
    {0, 71, Severity::Label, "Q3"},
    {0, 72, Severity::Label, "MAD"},
    {0, 73, Severity::Label, "Mean"},
    {0, 74, Severity::Label, "Standard Deviation"},
    {0, 140, Severity::Warning, "The variable %s cannot be added to the data set %s: its name is empty, too long or already taken."},
    {0, 290, Severity::Note, "The variable %s of %s is read as character: line %d holds %s, which is not a number. Write a missing value as . or as an empty cell."},
    {0, 311, Severity::Label, "Number of Observations Read"},
    {0, 312, Severity::Label, "Number of Observations Used"},
    {0, 313, Severity::Label, "Sum of Weights"},
    {0, 314, Severity::Label, "Number of Observations Rejected"},
};
}  // namespace
// The array converts to a span, which holds a pointer and a length and copies no row. kEntries has
// static storage, so the span, and a pointer to a row taken from it, stays valid until the program
// ends and nobody has to free either. The length comes from the array type, so a new row needs no
// count to be updated. The unnamed namespace keeps this kEntries apart from the arrays of the same
// name in the other catalogues, which would otherwise clash when linked; catalogFind reaches it
// through this function when the catalogue is 0.
std::span<const CatalogEntry> catalog0() { return kEntries; }
}  // namespace vorn
