/*
 * Hands out handle slots and takes them back, reusing the longest released slot once more than
 * kQuarantine are waiting and otherwise growing a deque, whose elements stay in place.
 */
#include "vorn/output/handle_slots.h"

#include "vorn/output/classes.h"

namespace vorn::out {

OutObject* HandleSlots::take(const MsgClass* cls, Node* node) {
  OutObject* slot;
  if (released_.size() > kQuarantine) {
    slot = released_.front();
    released_.pop_front();
  } else {
    slot = &slots_.emplace_back();
  }
  *slot = OutObject{cls, node};
  return slot;
}

void HandleSlots::release(OutObject* slot) {
  released_.push_back(slot);
  *slot = OutObject{classOf(ClassId::Released), nullptr};
}

}  // namespace vorn::out
