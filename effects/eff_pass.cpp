// zeffpass: what the constructed effects need from the data before any
// design row: percentile stores, moments of standardised polynomials, lag
// subjects, then record by record the level union of multimember effects,
// column counts, knots, centres and scales and lag tables.
#include <cmath>
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/setup/setup_steps.h"
#include "data/trees/avl.h"
#include "effects/ce_pass.h"
#include "frame/host_services.h"
#include "frame/text/text.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/services.h"
#include "host/session.h"
#include "model/desc/model_desc_build.h"
#include "model/row/design_row.h"

namespace {

// Readies the constructed effects for the design rows in a fixed order of steps. zeffpass sets up
// the percentile stores, reads the data for moments if the model has any, and builds the subject
// trees if there are lag tables. Then records visits the effect records in order, and the handlers
// set column counts, allocate values or work out centres and scales from those earlier results.
// The first failure ends the walk and its code is returned: 3 for splines, 4 for polynomials,
// otherwise what zlagtable gave.
constexpr int32_t kSplineFailed = 3, kPolyFailed = 4;

// Sums deviations from the variable's centre, so readers of sum must allow for the shift. The
// arrays are indexed by model variable, not by position in momentVars.
void addMoments(EffectMoments* e, const ModelDesc* m, const double* values, double g) {
  for (int32_t i = 0; i < e->nMomentVars; ++i) {
    const int32_t v = e->momentVars[i];
    const double d = values[v] - m->contVars[v].centre;
    e->sum[v] += g * d;
    e->sumSq[v] += g * d * d;
  }
}

// The totals are written after each usable observation and never reset: a
// run without one keeps the previous run's.
void momentsPass(DesignCtx* c) {
  ModelDesc* m = c->model;
  EffectMoments* fm = m->moments1;
  EffectMoments* wm = m->moments2;
  auto* y = static_cast<double*>(zdescalloc(8 * static_cast<int64_t>(c->respCount > 0 ? c->respCount : 1), false));
  double n = 0, F = 0, FW = 0;
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (hostEntryFn<RecNextFn>(c->src.next)(c)) {
    double w = 1.0, f = 1.0;
    if (zobsfetch(c, y, c->weights != nullptr ? &w : nullptr, c->freqVar != nullptr ? &f : nullptr) != 0) continue;
    // Written as a negation so that a NaN weight, which fails the comparison, drops the
    // observation too; the frequency test below works alike.
    if (c->weights != nullptr && !(w > 0)) continue;
    if (c->freqVar != nullptr) {
      if (!(f >= 1)) continue;
      f = std::floor(f);
    }
    F += f;
    n += 1;
    if (fm != nullptr) {
      addMoments(fm, m, c->curValues, f);
      fm->nObs = n;
      fm->sumFreqs = F;
      // The weight total equals the frequency total here, so polynomial can apply one formula to
      // both sets of moments.
      fm->sumWeights = F;
    }
    if (wm != nullptr) {
      const double g = f * w;
      FW += g;
      addMoments(wm, m, c->curValues, g);
      wm->nObs = n;
      wm->sumFreqs = F;
      wm->sumWeights = FW;
    }
  }
  zpoolfree(gHostCtx->pools[1], y);
}

// Node of the multimember level tree: the ordinal, then the blank-padded key.
struct LevelNode {
  // Must stay first: the tree hands back AvlNode pointers that are cast to LevelNode.
  AvlNode link;
  int32_t ordinal;
  int32_t reserved;
  // The key runs on past the struct: newNode allocates kKeyOffset + W bytes, with at least one for
  // the key.
  char key[1];
};
constexpr int32_t kKeyOffset = offsetof(LevelNode, key);

LevelNode* newNode(HostPool* pool, int32_t W) {
  const int64_t size = kKeyOffset + (W > 0 ? W : 1);
  auto* node = static_cast<LevelNode*>(pool->vtbl->alloc(pool, size, kPoolZeroed));
  if (node == nullptr) {
    hostMsgNoMemory(size);
    hostStepEnd(1016, 0);
  }
  return node;
}

void padded(char* key, const VarRec& v, int32_t j, int32_t W) {
  std::memset(key, ' ', static_cast<size_t>(W));
  std::memcpy(key, v.levelTexts[j], static_cast<size_t>(v.fmtWidth));
}

// The effect's levels are the union of its members' formatted levels,
// compared blank-padded to the widest width and ordered by their bytes.
void multimember(DesignCtx* c, ConstructedEffect* ce) {
  const ModelDesc* m = c->model;
  int32_t W = 0;
  for (int32_t p = 0; p < ce->classCount; ++p) W = std::max(W, m->classVars[ce->classIdx[p]].fmtWidth);
  HostPool* pool = hostPoolCreate(0, 1024, 0x1002);
  if (pool == nullptr) {
    hostMsgNoMemory(1024);
    hostStepEnd(1016, 0);
  }
  AvlNode* root = nullptr;
  LevelNode* spare = nullptr;
  int32_t levels = 0;
  // All members are inserted before numbers are given out, since a later member can add a level
  // that sorts earlier. Members with levels A, C and B, C give the tree A, B, C and the maps 0, 2
  // and 1, 2.
  for (int32_t p = 0; p < ce->classCount; ++p) {
    const VarRec& v = m->classVars[ce->classIdx[p]];
    ce->memberLevelMaps[p] = static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(v.levelCount), false));
    for (int32_t j = 0; j < v.levelCount; ++j) {
      if (spare == nullptr) spare = newNode(pool, W);
      padded(spare->key, v, j, W);
      // A different node comes back when the key is already in the tree; spare then stays free for
      // the next level.
      if (zavlinskey(&root, &spare->link, kKeyOffset, W) == &spare->link) {
        ++levels;
        spare = nullptr;
      }
    }
  }
  ce->colCount = levels;
  ce->levelLabels = nullptr;
  ce->levelLabelLength = nullptr;
  ce->longestLevelLabel = 0;
  if (levels > 0) {
    ce->levelLabels = static_cast<char**>(zdesignalloc(c, 8 * static_cast<int64_t>(levels), true));
    ce->levelLabelLength = static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(levels), true));
    ce->labelsInDesignPool = 1;
    int32_t k = 0;
    for (AvlNode* a = zavlfirst(root); a != nullptr; a = zavlnext(a), ++k) {
      auto* node = reinterpret_cast<LevelNode*>(a);
      const auto L = static_cast<int32_t>(zlentrim(node->key, static_cast<uint64_t>(W)));
      ce->levelLabelLength[k] = L;
      // An all-blank level has length 0 and gets no text of its own, so readers must test the
      // length first.
      if (L > 0) {
        ce->levelLabels[k] = static_cast<char*>(zdesignalloc(c, L, false));
        std::memcpy(ce->levelLabels[k], node->key, static_cast<size_t>(L));
      }
      ce->longestLevelLabel = std::max(ce->longestLevelLabel, L);
      node->ordinal = k;
    }
    char* key = static_cast<char*>(zdesignalloc(c, W > 0 ? W : 1, false));
    for (int32_t p = 0; p < ce->classCount; ++p) {
      const VarRec& v = m->classVars[ce->classIdx[p]];
      for (int32_t j = 0; j < v.levelCount; ++j) {
        padded(key, v, j, W);
        ce->memberLevelMaps[p][j] = reinterpret_cast<LevelNode*>(zavlfindkey(root, key, kKeyOffset, W))->ordinal;
      }
    }
  }
  ce->values = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(levels), true));
  ce->valueCount = levels;
  hostPoolDestroy(pool);
}

void collection(DesignCtx* c, ConstructedEffect* ce) {
  int32_t levels = ce->contCount;
  for (int32_t q = 0; q < ce->classCount; ++q) levels += c->model->classVars[ce->classIdx[q]].levelCount;
  ce->colCount = ce->valueCount = levels;
  ce->values = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(levels), true));
}

int32_t polynomial(DesignCtx* c, ConstructedEffect* ce) {
  ModelDesc* m = c->model;
  PolyDetails* d = ce->poly;
  const HostMsgArg effect = msgText(ce->effectName, ce->effectNameLen);
  if (d->stdMethod == 3) {
    for (int32_t j = 0; j < ce->nInputs; ++j) {
      const VarRec& v = m->contVars[ce->contIdx[j]];
      if (d->centers != nullptr) d->centers[j] = v.centre;
      // Centre and half range map the variable's range onto -1 to 1; a half range of 0 becomes 1
      // so that the scale is not zero.
      if (d->scales != nullptr) d->scales[j] = v.halfRange == 0 ? 1 : v.halfRange;
    }
    return 0;
  }
  const EffectMoments* M = d->stdMethod == 1 ? m->moments1 : d->stdMethod == 2 ? m->moments2 : nullptr;
  if (M == nullptr) return 0;
  for (int32_t j = 0; j < ce->nInputs; ++j) {
    const int32_t v = ce->contIdx[j];
    if (d->centers != nullptr) {
      if (M->sumWeights == 0) {
        hostMsgIssue(174, msg174::kPolynomialNoCentre, {effect});
        return kPolyFailed;
      }
      // The sum is about the centre, which is therefore added back: values 4, 4, 6 about 5 have
      // sum -1, and the mean is -1/3 + 5 = 4.67.
      d->centers[j] = M->sum[v] / M->sumWeights + m->contVars[v].centre;
    }
    if (d->scales != nullptr) {
      if (M->sumFreqs < 2) {
        hostMsgIssue(174, msg174::kPolynomialNoScale, {effect});
        return kPolyFailed;
      }
      // Shifting by the centre leaves the variance unchanged, so nothing is added back: the same
      // values give (3 - 1/3) / 2 = 1.33 and a scale of 1.15. The divisor is why a frequency total
      // below 2 is refused above.
      const double s = std::sqrt((M->sumSq[v] - M->sum[v] * M->sum[v] / M->sumWeights) / (M->sumFreqs - 1));
      d->scales[j] = s == 0 ? 1 : s;
    }
  }
  return 0;
}

// A group head places its knots; a continuation record is a column of its
// head's values.
int32_t spline(DesignCtx* c, ConstructedEffect* ce, const PctlStores* ps, int32_t* continuation) {
  ModelDesc* m = c->model;
  if (ce->isContinuation) {
    ConstructedEffect* head = &m->ces[ce->primary];
    ce->colCount = 1;
    ce->valueCount = 0;
    // The head uses element 0 and its continuation records take 1, 2 and so on. The count restarts
    // at each head, so they must follow it in order.
    ce->values = head->values + ++*continuation;
    return 0;
  }
  const int32_t r = ce->spline->basis == kBasisBspline ? zknots(ce, m, c, ps) : ztpfknots(ce, m, c, ps);
  if (r != 0) return kSplineFailed;
  ce->valueCount = ce->colCount;
  ce->values = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(ce->valueCount), true));
  *continuation = 0;
  // valueCount has to be taken before this, because the head keeps the storage for all columns
  // while standing for one itself.
  if (ce->spline->split) ce->colCount = 1;
  return 0;
}

int32_t records(DesignCtx* c, const PctlStores* ps) {
  ModelDesc* m = c->model;
  int32_t continuation = 0;
  for (int32_t x = 0; x < m->ceCount; ++x) {
    ConstructedEffect* ce = &m->ces[x];
    int32_t r = 0;
    switch (ce->type) {
      case kCeMultimember: multimember(c, ce); break;
      case kCeCollection: collection(c, ce); break;
      case kCeSpline: r = spline(c, ce, ps, &continuation); break;
      case kCePolynomial:
        if (!ce->isContinuation) r = polynomial(c, ce);
        break;
      case kCeLag: r = zlagtable(c, ce); break;
      default: break;
    }
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

int32_t zeffpass(DesignCtx* c) {
  ModelDesc* m = c->model;
  if (m->ceCount == 0) return 0;
  PctlStores ps;
  zpctlsetup(c, &ps);
  if (m->moments1 != nullptr || m->moments2 != nullptr) momentsPass(c);
  if (m->lagTableCount > 0) zsubjecttrees(c);
  // The result is held until the stores are closed, so a failing record does not leave them open.
  const int32_t r = records(c, &ps);
  // The stores serve the knot placement only.
  zpctlclose(&ps);
  return r;
}
