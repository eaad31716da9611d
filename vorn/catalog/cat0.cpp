// Catalogue 0: the host's own messages.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {0, 1, Severity::Label, "The DURAFIT Procedure"},
    {0, 2, Severity::Error, "Out of memory: a request for %d bytes could not be satisfied."},
    {0, 3, Severity::Error, "An output object did not handle a message (status %s)."},
    {0, 4, Severity::Error, "A host service failed with status %s."},
    {0, 5, Severity::Warning, "Floating-point overflow in a vector operation; computation continues with the IEEE result."},
    {0, 6, Severity::Warning, "Floating-point division by zero in a vector operation; computation continues with the IEEE result."},
    {0, 7, Severity::Warning, "Invalid floating-point operation in a vector operation; computation continues with the IEEE result."},
    {0, 8, Severity::Note, "A host call reported status %s, which is tolerated."},
    {0, 9, Severity::Error, "Internal error: the host service %s is not available."},
    {0, 10, Severity::Error, "The step ended with code %d."},
};
}  // namespace
std::span<const CatalogEntry> catalog0() { return kEntries; }
}  // namespace vorn
