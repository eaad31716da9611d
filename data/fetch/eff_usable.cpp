// Usability of an effect's constructed parts for the current observation.
#include <cmath>

#include "data/fetch/obs_fetch.h"
#include "numeric/basic.h"

namespace {

// Decides whether the constructed effects inside one model effect can be evaluated from the levels
// and values now in the design context. zeffusable walks the parts of the effect and applies a
// test chosen by type, stopping at the first part that fails. Failures go into the caller's flag
// word, which is shared by the effects of an observation, so one failure also answers later calls
// made with that word.
bool anyContMissing(const DesignCtx* c, const ConstructedEffect& x) {
  for (int32_t p = 0; p < x.contCount; ++p)
    if (zismiss(c->curValues[x.contIdx[p]])) return true;
  return false;
}

// 1 usable, 0 not, -1 all parts absent and allowed to be.
int multimemberUsable(const DesignCtx* c, const ConstructedEffect& x) {
  const int32_t m = x.classCount;
  const bool hasWeights = x.contCount > 0;
  int64_t s = 0;
  double wsum = 0;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t lvl = c->curLevels[x.classIdx[p]];
    // Weights pair with members by position, and the weight of a member without a level is ignored
    // even when it is missing.
    if (lvl >= 0 && hasWeights && p < x.contCount) {
      const double wv = c->curValues[x.contIdx[p]];
      if (zismiss(wv)) return 0;
      if (x.weighted) wsum += wv;
    }
    s += lvl;
  }
  // An absent member counts -1, so three absent members give s = -3 = -m, while levels -1, 3, -1
  // give 1 and pass.
  if (s == -static_cast<int64_t>(m)) return x.emptyAllowed ? -1 : 0;
  if (!x.weighted || !hasWeights) return 1;
  return std::isfinite(wsum) && wsum != 0 ? 1 : 0;
}

}  // namespace

int32_t zeffusable(uint32_t* flags, DesignCtx* c, ModelDesc* m, int32_t e) {
  if (*flags & kObsEffectUnusable) return 0;
  EffectRec& E = m->effects[e];
  E.allMissing = 0;
  if (E.ceCount == 0) return 1;
  for (int32_t p = 0; p < E.ceCount; ++p) {
    const ConstructedEffect& x = m->ces[E.ceIdx[p]];
    bool usable = true;
    switch (x.type) {
      case kCeMultimember: {
        const int r = multimemberUsable(c, x);
        if (r < 0) {
          *flags |= kObsEmptyMultimember;
          E.allMissing = 1;
        }
        // The result -1 counts as usable here: an allowed empty effect is only marked, not
        // rejected.
        usable = r != 0;
        break;
      }
      case kCeCollection:
        for (int32_t q = 0; q < x.classCount && usable; ++q)
          if (c->curLevels[x.classIdx[q]] == -1) usable = false;
        if (usable && anyContMissing(c, x)) usable = false;
        break;
      case kCeSpline:
      case kCePolynomial: usable = !anyContMissing(c, x); break;
      // Only -1 means no lag; the level -2, set for times before the first one, passes.
      case kCeLag: usable = !m->lagFlag || (x.lag != nullptr && x.lag->curLag != -1); break;
      default: break;
    }
    if (!usable) {
      *flags |= kObsEffectUnusable | kObsExplMissing;
      return 0;
    }
  }
  return 1;
}
