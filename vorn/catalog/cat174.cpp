// Catalogue 174: building the model from the MODEL, TEST, CLASS and EFFECT
// statements.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
// The abort codes do not map to message numbers by one fixed offset. Codes 0 to 8 stand at 43 plus
// the code, so code 8 is 51; code 9 has no row; codes 10 to 12 stand at 42 plus the code, so code
// 10 is 52. A caller that computes the number has to allow for this step. Numbers 55, 56 and 66
// report a worker that stopped without naming a code. The percent sign is the one special
// character in a text; the colon and the @ in these messages are printed as they stand.
const CatalogEntry kEntries[] = {
    {174, 1, Severity::Error, "A variable in parentheses must be a CLASS variable; a continuous variable cannot nest an effect."},
    {174, 2, Severity::Error, "An effect of the %s statement is not among the effects of the MODEL statement."},
    {174, 4, Severity::Error,
     "An effect may use only one name-list operator, once, and a name range must not end in a constructed effect."},
    {174, 5, Severity::Error, "The %s statement must come before the MODEL statement."},
    {174, 6, Severity::Error, "%s is neither a variable of the input data set nor the name of an EFFECT statement."},
    {174, 7, Severity::Error, "Each end of a name range must be a single variable, not a product of names."},
    {174, 8, Severity::Error, "The character variable %s cannot be used as a continuous variable."},
    {174, 10, Severity::Warning,
     "An effect name cannot be shortened to the name width or has more than 16 names; it is named LONGNAME EFFECT."},
    {174, 16, Severity::Warning, "The @ limit applies only to effects joined by an operator; it is ignored here."},
    {174, 21, Severity::Error, "An effect list cannot hold more than %d effects."},
    {174, 22, Severity::Error, "More than one EFFECT statement is named %s."},
    {174, 30, Severity::Error, "The EFFECT statement name %s is also the name of a variable of the input data set."},
    {174, 31, Severity::Error, "The constructed effect %s cannot stand in parentheses as a nesting effect."},
    {174, 32, Severity::Error, "Too many EFFECT statements: no more than %d can be named."},
    {174, 93, Severity::Error,
     "A prefix list (name:) must stand alone: not after a bar, a dash or a star, and a colon needs a name before it."},
    {174, 85, Severity::Error,
     "The CLASS variables of the multimember effect %s do not agree on the treatment of missing values."},
    {174, 94, Severity::Error, "A name list needs an input data set, and there is none."},
    {174, 43, Severity::Error, "A host abort with code 0 stopped a worker thread of the CLASS levelization."},
    {174, 44, Severity::Error, "A host abort with code 1 stopped a worker thread of the CLASS levelization."},
    {174, 45, Severity::Error, "A host abort with code 2 stopped a worker thread of the CLASS levelization."},
    {174, 46, Severity::Error, "A host abort with code 3 stopped a worker thread of the CLASS levelization."},
    {174, 47, Severity::Error, "A host abort with code 4 stopped a worker thread of the CLASS levelization."},
    {174, 48, Severity::Error, "A host abort with code 5 stopped a worker thread of the CLASS levelization."},
    {174, 49, Severity::Error, "A host abort with code 6 stopped a worker thread of the CLASS levelization."},
    {174, 50, Severity::Error, "A host abort with code 7 stopped a worker thread of the CLASS levelization."},
    {174, 51, Severity::Error, "A host abort with code 8 stopped a worker thread of the CLASS levelization."},
    {174, 52, Severity::Error, "A host abort with code 10 stopped a worker thread of the CLASS levelization."},
    {174, 53, Severity::Error, "A host abort with code 11 stopped a worker thread of the CLASS levelization."},
    {174, 54, Severity::Error, "A host abort with code 12 stopped a worker thread of the CLASS levelization."},
    {174, 55, Severity::Error, "A worker thread of the CLASS levelization failed."},
    {174, 56, Severity::Error, "A worker thread of the CLASS levelization ran out of memory."},
    {174, 66, Severity::Error, "A worker thread of the CLASS levelization stopped; its work is done again on one thread."},
};
}  // namespace
// The rows may stay grouped by topic, as 93 before 85 shows, because catalogFind scans this span
// from the front until a number matches. The limits in 21 and 32 come from the caller through %d,
// so these texts follow the caller's value. The 16 names in number 10 are written into the text
// itself and must be edited here if that limit ever moves.
std::span<const CatalogEntry> catalog174() { return kEntries; }
}  // namespace vorn
