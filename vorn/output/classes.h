// The class records of the output objects, laid out as the dispatch reads
// them (parent, bucket chains, fixed methods, bucket mask).
#pragma once
#include "host/msg.h"

namespace vorn::out {

enum class ClassId {
  Object,    // common base: the fixed methods only
  Root,      // the step's root: makes the output manager
  Manager,   // the output manager
  Content,   // base of what omFinish completes
  Data,      // tables and plot data
  Factoid,
  Equation,
  Group,
  Output,    // the handle of an open data object
  Released,  // a handle whose object is freed: rejects every message
  Count
};

const MsgClass* classOf(ClassId id);

}  // namespace vorn::out
