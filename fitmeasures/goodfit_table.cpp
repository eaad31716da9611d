// The GoodFit table of the M, MM and S fits, and the statistics it shows.
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "host/msg.h"
#include "host/pool.h"
#include "host/strings.h"
#include "numeric/basic.h"

// Copies the bits rather than converting them, since a numeric conversion would give another
// double.
double zmissingdash() {
  double v;
  std::memcpy(&v, &kMissingDashBits, sizeof v);
  return v;
}

// With sFull = 30, sNull = 40 and sigma = 2, R-square is 1 - 30/40 = 0.25 and the deviance 2 * 30
// * 4 = 240. With p = 3 and equal psi sums, AICR is 60 + 6 = 66.
GoodFitStats zgoodfitstats(double sFull, double sNull, double sPsi2, double sDpsi, double sigma, int32_t p,
                           int32_t n) {
  GoodFitStats s{};
  // An overflowed full objective or a vanishing null one gives no usable ratio, so fixed values
  // are returned before any division.
  if (sFull > kLargest || sNull < kFitTiny) {
    s.rSquare = 0.0;
    s.deviance = s.aicr = s.bicr = kLargest;
    return s;
  }
  s.rSquare = std::fmax(0.0, 1.0 - sFull / sNull);
  s.deviance = 2.0 * sFull * sigma * sigma;
  s.aicr = sDpsi == 0.0 ? zmissing() : 2.0 * sFull + (2.0 * p * sPsi2) / sDpsi;
  s.bicr = 2.0 * sFull + p * std::log(static_cast<double>(n));
  return s;
}

// The columns are bound to name and value, so both are set before each ztablerow and name is freed
// after the table is closed.
void zgoodfittable(ProcCtx* ctx, int32_t labelMsg, const GoodFitStats& s) {
  auto* name = static_cast<char*>(zfitalloc(ctx, 8));
  std::memset(name, ' ', 8);
  double value = 0.0;
  DataTable t = ztablecreate(ctx, "GoodFit", hostStrMsg(0, labelMsg));
  MsgAttr nameCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("Name", -1)),
                       attrInt(akLength, 8), attrString(akLabel, hostStrMsg(0, 145)), attrBinding(name)};
  ztablecolumnrecs(t, nameCol);
  ztablecolumn(t, vtDouble, "Value", 146, &value);
  ztableopen(ctx, t, "vorn.Durafit.GoodFit");
  const struct {
    const char* name;
    double value;
  } rows[] = {{"R-Square", s.rSquare}, {"AICR    ", s.aicr}, {"BICR    ", s.bicr}, {"Deviance", s.deviance}};
  for (const auto& r : rows) {
    // Copies exactly 8 characters without a terminator, which is why the shorter names are padded
    // with blanks.
    std::memcpy(name, r.name, 8);
    value = r.value;
    ztablerow(t);
  }
  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, name);
}
