// Catalogue 724: the procedure's own messages and labels.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
const CatalogEntry kEntries[] = {
    {724, 0, Severity::Note, ""},
    // Timing tables.
    {724, 400, Severity::Label, "Performance Information"},
    {724, 401, Severity::Label, "Threads Enabled"},
    {724, 402, Severity::Label, "Yes"},
    {724, 403, Severity::Label, "No"},
    {724, 404, Severity::Label, "Number of Threads"},
    {724, 405, Severity::Label, "Threads in Use"},
    {724, 406, Severity::Label, "CPUs on Host"},
    {724, 407, Severity::Label, "Minimum Work for Window Sums"},
    {724, 408, Severity::Label, "Minimum Work for Cross Products"},
    {724, 409, Severity::Label, "Thread Teams Forced"},
    {724, 420, Severity::Label, "Timing of Parallel Sections"},
    {724, 421, Severity::Label, "Cross products"},
    {724, 422, Severity::Label, "Window sums"},
    {724, 423, Severity::Label, "Other work"},
};
}  // namespace
std::span<const CatalogEntry> catalog724() { return kEntries; }
}  // namespace vorn
