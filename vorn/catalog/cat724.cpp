// Catalogue 724: the procedure's own messages and labels.
#include "vorn/catalog/catalog.h"

namespace vorn {
namespace {
// Some replacement values are written into the texts, such as 0.85 in 199, 201 and 211 and 0.99 in
// 229, while the rejected value comes from the caller through %g. If the procedure changes such a
// value, the text must change with it, or the log would name a value that is not in use. With %g,
// 0.0005 prints as 0.0005 but 0.00001 as 1e-05. Number 249 takes the requested count first and the
// limit second: 500 and 200 give "NBEST=500 is more than the largest allowed value 200, which is
// used."
const CatalogEntry kEntries[] = {
    {724, 0, Severity::Note, ""},
    // Statement reading, set-up and method options.
    {724, 2, Severity::Warning, "An OUTPUT statement before the first MODEL statement is ignored."},
    {724, 6, Severity::Warning, "A TEST statement before the first MODEL statement is ignored."},
    {724, 8, Severity::Error, "A MODEL statement is required."},
    {724, 9, Severity::Warning, "%d MODEL statements were given; only the last one is used."},
    {724, 14, Severity::Error, "The response variable %s must be a numeric variable that is not a CLASS variable."},
    {724, 15, Severity::Error, "No input data set: DATA= was not given and there is no data set created earlier in this run."},
    {724, 16, Severity::Error, "The INEST= data set is not a data set of this step."},
    {724, 17, Severity::Error, "The INEST= data set cannot be read: it has no variables."},
    {724, 18, Severity::Error, "The INEST= data set lacks a BY variable of the DATA= data set, or has one of another type."},
    {724, 19, Severity::Error, "The XDATA$= data set is not a data set of this step."},
    {724, 20, Severity::Error, "The XDATA$= data set cannot be read: it has no variables."},
    {724, 21, Severity::Error, "The XDATA$= data set lacks a BY variable of the DATA= data set, or has one of another type."},
    {724, 22, Severity::Error, "A utility store for the observations cannot be opened."},
    {724, 27, Severity::Error, "The fixed scale of METHOD=M(SCALE=%g) must be positive."},
    {724, 150, Severity::Note, "TEST statements are not available for LTS estimation; they are skipped."},
    {724, 151, Severity::Note, "TEST statements are not available for M estimation with the MEDIAN weight function; they are skipped."},
    {724, 198, Severity::Warning, "K0=%g is not above 0.001; the default of the TUKEY chi function is used."},
    {724, 199, Severity::Warning, "The tuning constant %g of the TUKEY chi function is not above 0.001; EFF=0.85 and its constant are used."},
    {724, 200, Severity::Warning, "K0=%g is not above 0.001; the default of the YOHAI chi function is used."},
    {724, 201, Severity::Warning, "The tuning constant %g of the YOHAI chi function is not above 0.001; EFF=0.85 and its constant are used."},
    {724, 211, Severity::Warning, "EFF=%g is outside 0.001 to 0.999; 0.85 is used for the tuning constant."},
    {724, 229, Severity::Warning, "The bias test level %g is too small; 0.99 is used."},
    {724, 232, Severity::Note, "TEST statements are not available for S estimation; they are skipped."},
    {724, 236, Severity::Warning, "INITEST=S is given, so the INEST= data set is ignored."},
    {724, 237, Severity::Warning, "INITEST=LTS is given, so the INEST= data set is ignored."},
    {724, 249, Severity::Warning, "NBEST=%d is more than the largest allowed value %d, which is used."},
    {724, 256, Severity::Error, "Only one estimation method may be named in METHOD=."},
    {724, 257, Severity::Warning, "The scale of the fit collapsed; the TEST statements of this BY group are skipped."},
    {724, 301, Severity::Warning, "The OFFSET= variable %s is a CLASS variable; its values are used as numbers."},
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
// The span starts with the empty row 0, so code that walks it directly must pass over that row
// itself, as catalogFind does. Severity is kept in the row, but catalogFormat returns the text
// alone; whoever needs the severity has to fetch the row with catalogFind. The labels from 400 on
// hold no placeholders, so their text can be shown as it is. Messages with %d, %g or %s must go
// through formatWithArgs, or the raw placeholder would be printed. The $ in XDATA$= means nothing
// to the formatter.
std::span<const CatalogEntry> catalog724() { return kEntries; }
}  // namespace vorn
