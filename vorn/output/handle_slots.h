// The handles the module holds for the output objects of a step.
#pragma once
#include <cstddef>
#include <deque>

#include "host/msg.h"

namespace vorn::out {

struct Node;

// What the module holds: an object whose first word is its class.
struct OutObject {
  const MsgClass* cls;
  Node* node;
};
static_assert(offsetof(OutObject, cls) == 0);

// Slots of handles that stay readable for the whole step. The slot of an
// object freed at the end of its BY group keeps the released class, which
// rejects every message as sent to an unknown object: a handle the module
// kept from an earlier group reads no freed memory. A slot is used again only
// after kQuarantine later releases, so the slots are bounded by the objects
// alive at once, not by the number of groups.
class HandleSlots {
 public:
  static constexpr size_t kQuarantine = 1 << 16;

  OutObject* take(const MsgClass* cls, Node* node);
  void release(OutObject* slot);

 private:
  std::deque<OutObject> slots_;
  std::deque<OutObject*> released_;  // oldest first
};

}  // namespace vorn::out
