// The first steps of the model data setup, and its last: checks and options
// before levelization, the record-source entries, the usability predicates
// and the crossproducts block.
#include <cstring>
#include <initializer_list>

#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "data/source/record_source.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "model/sources/obs_usable.h"

namespace {

// Setup starts with zlevprelude, which rejects inconsistent multimember effects, clears the moment
// sums and picks the buffered or direct record source. It has to run before levelization, whose
// pass reads records through these entries. zlevpredicates runs last and completes the
// crossproducts block before handing it to zxpxinstall.
constexpr int32_t kMultimemberMissingMsg = msg174::kMultimemberMissing;

void checkMultimember(ModelDesc* m) {
  for (int32_t x = 0; x < m->ceCount; ++x) {
    const ConstructedEffect& ce = m->ces[x];
    if (ce.type != kCeMultimember) continue;
    int32_t set = 0;
    for (int32_t q = 0; q < ce.classCount; ++q)
      if (m->classVars[ce.classIdx[q]].missOpt1 != 0) ++set;
    // The option must be set on all of the effect's CLASS variables or on none: with three
    // variables, a count of 0 or 3 passes, while 1 or 2 ends the step.
    if (set != 0 && set != ce.classCount) {
      hostMsgIssue(174, kMultimemberMissingMsg, {msgText(ce.name, ce.nameLength)});
      hostStepEnd(3000, 0);
    }
  }
}

void zeroMoments(ModelDesc* m) {
  for (EffectMoments* block : {m->moments1, m->moments2})
    for (double* sums : {block != nullptr ? block->sum : nullptr, block != nullptr ? block->sumSq : nullptr})
      if (sums != nullptr && m->contCount > 0) std::memset(sums, 0, 8 * static_cast<size_t>(m->contCount));
}

template <class Fn>
void install(HostEntry* slot, Fn* routine) {
  // An entry already in the slot is kept, so a caller's own routine stays in force and a repeated
  // setup makes no second entry.
  if (*slot == nullptr) hostEntryMake(routine, slot);
}

}  // namespace

void zlevprelude(DesignCtx* c) {
  ModelDesc* m = c->model;
  m->lagFlag = 0;
  checkMultimember(m);
  // Where both missing-value options are set, missOpt1 wins.
  for (int32_t k = 0; k < m->classCount; ++k)
    if (m->classVars[k].missOpt1 != 0) m->classVars[k].missOpt2 = 0;
  zeroMoments(m);
  if (c->freqVar != nullptr && m->freqVar == nullptr) m->freqVar = c->freqVar;
  zweightcount(c);
  const bool buffered = (m->flags4 & kMdBuffered) != 0;
  install(&c->src.rewind, buffered ? &zbufrewind : &zdsrewind);
  install(&c->src.next, buffered ? &zbufnext : &zdsnext);
  install(&c->src.fetch, &zrecget);
}

void zlevpredicates(DesignCtx* c) {
  install(&c->xpx.usable, &zobsusable);
  install(&c->xpx.usableW, &zobsusablew);
  c->xpx.respCount = c->respCount;
  c->xpx.respBuf = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(c->respCount), false));
  zxpxinstall(&c->xpx);
}
