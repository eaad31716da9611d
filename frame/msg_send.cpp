// Dispatch of output-object messages through the object's class chain.
#include "frame/msg_send.h"
#include "host/msg.h"

// Delivers a numbered message to the first class in the parent chain that has an entry for it, so
// an entry in a subclass hides the same number in its parents. A null cls starts at the object's
// own class, while a caller may pass a class to start the search elsewhere. The om functions skip
// the search and call a handler pair held directly in the object's class, with a fixed op.
int32_t zmsgsend(void* object, const MsgClass* cls, uint32_t number, int32_t count, MsgAttr* records) {
  if (cls == nullptr) cls = static_cast<MsgObject*>(object)->cls;
  for (; cls != nullptr; cls = cls->parent) {
    // The mask keeps the index within the bucket table: with a mask of 7, message 19 goes to
    // bucket 3.
    const int32_t bucket = static_cast<int32_t>(number) & cls->bucketMask;
    for (const MsgEntry* e = cls->buckets[bucket]; e != nullptr; e = e->next) {
      if (static_cast<uint32_t>(e->number) == number)
        return e->method->handler(object, e->bound, e->method->op, count, records);
    }
  }
  return kMsgNotHandled;
}

namespace {
int32_t callFixed(void* object, const MsgMethodPair& pair, int32_t op, int32_t count, MsgAttr* records) {
  return pair.method->handler(object, pair.bound, op, count, records);
}
}  // namespace

int32_t omSetAttrs(void* object, int32_t count, MsgAttr* records) {
  return callFixed(object, static_cast<MsgObject*>(object)->cls->setAttrs, 1, count, records);
}

int32_t omGetAttrs(void* object, int32_t count, MsgAttr* records) {
  return callFixed(object, static_cast<MsgObject*>(object)->cls->getAttrs, 2, count, records);
}

int32_t omRelease(void* object) {
  return callFixed(object, static_cast<MsgObject*>(object)->cls->release, 4, 0, nullptr);
}
