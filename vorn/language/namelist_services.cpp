// Name lists of the model grammar expanded against a data set, and the
// growth of a statement slot's variable list.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/entries.h"
#include "host/model_parse.h"
#include "host/parse.h"
#include "vorn/core/host.h"
#include "vorn/data/library.h"
#include "vorn/data/varlist.h"
#include "vorn/language/language.h"
#include "vorn/parser/parser_host.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

constexpr int32_t kMsgListNotExpanded = 109;  // catalogue 0

std::string_view view(const char* text, int32_t length) {
  return text && length > 0 ? std::string_view(text, static_cast<size_t>(length)) : std::string_view();
}

bool expand(HostDataSet* handle, int32_t form, const char* first, int32_t firstLength, const char* second,
            int32_t secondLength, std::vector<int32_t>& out, std::string& why) {
  const DataSet* ds = dataLibrary().fromHandle(handle);
  if (!ds) {
    why = "there is no input data set";
    return false;
  }
  if (form < kFormRange || form > kFormCharacter) {
    why = "list form " + std::to_string(form) + " is not a list of model effects";
    return false;
  }
  return expandVarList(*ds, form, view(first, firstLength), view(second, secondLength), out, why);
}

int32_t nameListSize(HostDataSet* ds, ModelListBlock*, int32_t, int32_t, const char* first, int32_t firstLength,
                     const char* second, int32_t secondLength, int32_t form) {
  std::vector<int32_t> vars;
  std::string why;
  if (!expand(ds, form, first, firstLength, second, secondLength, vars, why)) return 0;
  return static_cast<int32_t>(vars.size());
}

// The list's variables in data-set order; a list that cannot be expanded is
// reported here and ends the parse.
int32_t nameListFill(ModelParseState* state, HostDataSet* ds, int32_t, const char* first, int32_t firstLength,
                     const char* second, int32_t secondLength, ModelListBlock* list, int32_t, int32_t form,
                     int32_t) {
  if (!list) return 1;
  NodeBuilder nodes(parserState().arena);
  nodes.beginList(list, kSlotVars);
  list->v.list.count = 0;
  std::vector<int32_t> vars;
  std::string why;
  if (!expand(ds, form, first, firstLength, second, secondLength, vars, why)) {
    HostMsgArg a = msgText(why.data(), static_cast<int32_t>(why.size()));
    currentHost().issue(0, kMsgListNotExpanded, std::span<const HostMsgArg>(&a, 1));
    if (state && state->parseStatus == 0) state->parseStatus = 2000;
    return 1;
  }
  nodes.addVars(list, vars);
  return 0;
}

// A new element at index count; the items beyond the count are carried over
// as they are. -1 for a slot that holds something else than a list.
int32_t listAdd(StmtSlot* slot, int32_t elemSize) {
  if (!slot || elemSize <= 0) return -1;
  const uint8_t content = stmtSlotContent(slot);
  if (slot->present && content != kSlotVars && content != kSlotNumbers && content != kSlotEffects && content != 0)
    return -1;
  if (slot->v.list.count >= slot->v.list.capacity && currentHost().failThisAllocation()) return -2;
  NodeBuilder nodes(parserState().arena);
  int32_t index = -1;
  return nodes.addElement(slot, elemSize, &index) ? index : -2;
}

}  // namespace

void registerNameListServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostLanguage, kLangNameListSize, VORN_SERVICE(HostNameListSizeFn, nameListSize));
  h.setEntry(HostLanguage, kLangNameListFill, VORN_SERVICE(HostNameListFillFn, nameListFill));
  h.setEntry(HostLanguage, kLangListAdd, VORN_SERVICE(HostListAddFn, listAdd));
}

}  // namespace vorn
