// The message sequence of a published factoid.
#include "frame/msg_send.h"
#include "frame/tables/factoid.h"

#include <cstring>

#include "frame/tables/tables.h"
#include "host/strings.h"

// Creates a factoid on a given output manager and adds labelled entries to it, one message per
// entry. The pointer returned by the create call is the target of the entry calls. Finishing and
// releasing the object are left to the caller.
void* zfactoidcreate(void* manager, const char* templ, const char* name, int32_t labelMsg) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akTemplate, hostStrLiteral(templ, static_cast<int32_t>(std::strlen(templ)))),
      attrString(akKey10B, hostStrMsg(724, labelMsg)),
      attrString(akName, hostStrLiteral(name, static_cast<int32_t>(std::strlen(name)))),
      attrString(akLabel, hostStrMsg(724, labelMsg)),
  };
  zchecked(zsendv(manager, omCreate, create));
  return create[2].v.p;
}

// The caller supplies the whole value record, key included, so one function serves texts and
// numbers alike.
void zfactoidentry(void* factoid, int32_t labelMsg, MsgAttr value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(724, labelMsg)), value};
  zchecked(zsendv(factoid, omAddEntry, rec));
}

// Adds the format record between label and value, for which zfactoidentry has no place.
void zfactoiddouble(void* factoid, int32_t labelMsg, int32_t format, double value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(724, labelMsg)), attrInt(akKey10E, format),
                   attrDouble(akValue, value)};
  zchecked(zsendv(factoid, omAddEntry, rec));
}
