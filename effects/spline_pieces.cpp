// The piece records of a separated spline: one variable at one scale is a
// group of G(s) columns; each piece is a record of its own.
#include <cstring>

#include "effects/ce_build.h"
#include "host/datasets.h"
#include "host/session.h"
#include "model/desc/model_desc_build.h"

// Works out how many columns each variable and scale of a spline contributes, and writes one
// ConstructedEffect record per piece. Without MULTISCALE the first and last scale are both 0, so
// the loops over scales run once. zsplinepieces sums zsplinegroupcols over the scales, and
// zsplinepiecerecs walks variables, scales and columns with the same counts, so the total and the
// records written agree.
int32_t zsplinefirstscale(const SplineDetails* s) { return s->knotMethod == kKnotMultiscale ? s->startScale : 0; }
int32_t zsplinelastscale(const SplineDetails* s) { return s->knotMethod == kKnotMultiscale ? s->endScale : 0; }

int32_t zsplinegroupcols(const SplineDetails* s, int32_t scale) {
  if (!s->split) return 1;
  const int32_t d = s->naturalCubic ? 3 : s->degree;
  const int32_t K = s->nKnots;
  // The natural constraints take away two knot columns: 5 knots leave 3, and fewer than 2 knots
  // leave 0 rather than a negative count.
  const int32_t Kp = s->naturalCubic ? (K - 2 > 0 ? K - 2 : 0) : K;
  // Scale 2 at degree 3 gives 4 + 3 + 1 = 8 columns; nKnots plays no part here.
  if (s->knotMethod == kKnotMultiscale) return (1 << scale) + d + 1;
  // Degree 0 is a case of its own because K - d + 1 would count one column too many.
  if (s->knotMethod == kKnotListWithBoundary && s->basis == kBasisBspline) return d == 0 ? K : K - d + 1;
  if (s->basis == kBasisTpf) {
    const int32_t powers = s->powers >= 1 ? (s->naturalCubic ? 1 : d) : 0;
    // The intercept counts only when powers is 2. Three knots at degree 3 then give 3 + 3 + 1 = 7
    // columns.
    return Kp + powers + (s->powers == 2 ? 1 : 0);
  }
  return Kp + d + 1;
}

int64_t zsplinepieces(const SplineDetails* s) {
  int64_t pieces = 0;
  for (int32_t sc = zsplinefirstscale(s); sc <= zsplinelastscale(s); ++sc) pieces += zsplinegroupcols(s, sc);
  return pieces;
}

namespace {

int32_t decimal(char* out, int32_t v) { return hostFormatText(out, 16, "%d", {msgInt(v)}); }

// effect[_var][_Sscale][:column]
void pieceName(ConstructedEffect* P, CeText effect, const HostVarInfo* var, bool withVar, int32_t scale,
               bool withScale, int32_t column, bool withColumn) {
  char scaleText[16], columnText[16];
  const int32_t ls = withScale ? decimal(scaleText, scale) : 0;
  const int32_t lc = withColumn ? decimal(columnText, column) : 0;
  const int32_t lv = withVar && var != nullptr ? var->nameLength : 0;
  // Must equal the sum of the put calls below, or they overrun the block: spl_x1_S2:3 takes 3 + 3
  // + 3 + 2 = 11. No terminator is written, so readers need nameLength.
  const int64_t length = effect.length + (withVar ? 1 + lv : 0) + (withScale ? 2 + ls : 0) + (withColumn ? 1 + lc : 0);
  char* name = static_cast<char*>(zdescalloc(length, false));
  int32_t at = 0;
  auto put = [&](const char* text, int32_t n) {
    std::memcpy(name + at, text, static_cast<size_t>(n));
    at += n;
  };
  put(effect.text, effect.length);
  if (withVar) {
    put("_", 1);
    if (lv > 0) put(var->name, lv);
  }
  if (withScale) {
    put("_S", 2);
    put(scaleText, ls);
  }
  if (withColumn) {
    put(":", 1);
    put(columnText, lc);
  }
  P->name = name;
  P->nameLength = at;
}

}  // namespace

// R must be an element of m->ces with room after it for all the pieces. It becomes the first piece
// itself and keeps its own SplineDetails.
int32_t zsplinepiecerecs(ModelDesc* m, ConstructedEffect* R, CeText effect) {
  const SplineDetails* s = R->spline;
  const int32_t n = R->nInputs;
  const int32_t lo = zsplinefirstscale(s), hi = zsplinelastscale(s);
  const int32_t pieces = static_cast<int32_t>(n * zsplinepieces(s));
  const int32_t first = static_cast<int32_t>(R - m->ces);
  int32_t r = 0;
  for (int32_t v = 0; v < n; ++v) {
    const HostVarInfo* var = m->contVars[R->contIdx[v]].info;
    for (int32_t sc = lo; sc <= hi; ++sc) {
      const int32_t G = zsplinegroupcols(s, sc);
      // Index of the group's first record, shared by its pieces as primary. Two variables with
      // groups of 5 and 6 columns get heads at first + 0, 5, 11 and 16.
      const int32_t head = first + r;
      for (int32_t c = 1; c <= G; ++c, ++r) {
        ConstructedEffect* P = &m->ces[first + r];
        pieceName(P, effect, var, n > 1, sc, hi > lo, c, G > 1);
        P->primary = head;
        P->isPiece = 1;
        P->pieceCount = pieces;
        P->contCount = 1;
        P->type = kCeSpline;
        P->isContinuation = s->split && c > 1;
        if (P != R) {
          P->isPrimary = 0;
          P->contIdx = &R->contIdx[v];
          P->spline = static_cast<SplineDetails*>(zdescalloc(sizeof(SplineDetails), true));
          *P->spline = *s;
          // The struct copy above took over R's pointers, so the piece needs its own arrays;
          // knotList stays shared.
          P->spline->knotCounts = static_cast<int32_t*>(zdescalloc(4, true));
          P->spline->knots = static_cast<double**>(zdescalloc(8, true));
        }
        if (s->knotMethod == kKnotMultiscale) {
          // Allocated anew for each piece: a copy made from R carries R's pointer, and writing
          // through that would change R's scale.
          P->spline->scaleOfPiece = static_cast<int32_t*>(zdescalloc(4, false));
          *P->spline->scaleOfPiece = sc;
        }
      }
    }
  }
  return pieces;
}
