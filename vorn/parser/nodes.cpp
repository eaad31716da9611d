/*
 * Builds statement nodes in zero-filled arena memory and prints a finished list as text. A node is
 * started first, which appends it to its list, and then its slots are filled. The byte pad[0] of a
 * slot names its content and decides how slotText reads the value back, so a setter and its case
 * there must agree on the layout. Blocks are not freed one by one: replaced items stay in the
 * arena until it is cleared, which ends the nodes too.
 */
#include "vorn/parser/nodes.h"

#include <cstring>

#include <fmt/format.h>

#include "vorn/data/library.h"
#include "vorn/data/missing.h"

namespace vorn {

void* Arena::alloc(size_t bytes) {
  // 16-byte units, value-initialised to zero (every byte: no padding in uint64_t).
  const size_t n = (bytes + 15) / 16 * 2;
  // Rounding works in pairs of 8-byte units: 17 bytes give 32 / 16 * 2 = 4 units, or 32 bytes. A
  // request for zero bytes still gets one 16-byte block, so the result points to real storage.
  blocks_.push_back(std::make_unique<uint64_t[]>(n == 0 ? 2 : n));
  return blocks_.back().get();
}

// Relies on zeroed memory: the new node's next is null and its slots start out not present. A
// negative maxSlot counts as 0, so at least one slot exists.
StmtNode* NodeBuilder::start(StmtNode** head, std::string_view name, int maxSlot) {
  if (maxSlot < 0) maxSlot = 0;
  auto* node = static_cast<StmtNode*>(arena_.alloc(sizeof(StmtNode)));
  // The name has no terminator. Blanks go in first so that a short name is padded, and the dump
  // strips them again.
  std::memset(node->name, ' ', sizeof node->name);
  std::memcpy(node->name, name.data(), std::min(name.size(), sizeof node->name));
  node->maxSlot = maxSlot;
  node->slots = static_cast<StmtSlot*>(arena_.alloc(sizeof(StmtSlot) * static_cast<size_t>(maxSlot + 1)));
  // Following the address of each link lets an empty list and a filled one take the same path: the
  // last null link, *head included, receives the node.
  StmtNode** link = head;
  while (*link) link = &(*link)->next;
  *link = node;
  return node;
}

void NodeBuilder::setNumber(StmtSlot* s, double v) {
  s->present = 1;
  s->pad[0] = kSlotNumber;
  s->v.number = v;
}

void NodeBuilder::setHandle(StmtSlot* s, void* handle) {
  s->present = 1;
  s->pad[0] = kSlotDataSet;
  s->v.handle = handle;
}

void NodeBuilder::setText(StmtSlot* s, std::string_view text) {
  // The extra byte is already zero from the arena and ends the string, so "abc" takes 4 bytes and
  // slotText shows count - 1 = 3 of them.
  char* p = static_cast<char*>(arena_.alloc(text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  s->present = 1;
  s->pad[0] = kSlotText;
  s->v.list.count = static_cast<int32_t>(text.size() + 1);
  s->v.list.capacity = s->v.list.count;
  s->items = p;
}

void NodeBuilder::setLabel(StmtSlot* s, std::string_view text) {
  // 32767 is the largest length the 16-bit prefix can hold; longer text is cut. Here count leaves
  // the prefix out: "abc" takes 5 bytes but has count 3.
  const size_t n = std::min<size_t>(text.size(), 32767);
  char* p = static_cast<char*>(arena_.alloc(n + 2));
  const int16_t len = static_cast<int16_t>(n);
  std::memcpy(p, &len, 2);
  std::memcpy(p + 2, text.data(), n);
  s->present = 1;
  s->pad[0] = kSlotLabel;
  s->v.list.count = len;
  s->v.list.capacity = len;
  s->items = p;
}

// Calling this again with the same content keeps the elements gathered so far; other content drops
// them. It belongs before addElement, which sets neither present nor the content byte.
void NodeBuilder::beginList(StmtSlot* s, uint8_t content) {
  if (s->present && s->pad[0] == content) return;
  s->present = 1;
  s->pad[0] = content;
  s->v.list.count = 0;
  s->v.list.capacity = 0;
  s->items = nullptr;
}

// The offset is computed from elemSize, so one list must use the same size on every call. A
// returned pointer should be filled at once: after growth the list lives in a new block and the
// old one is a stale copy.
void* NodeBuilder::addElement(StmtSlot* s, int32_t elemSize, int32_t* index) {
  const uint8_t c = s->pad[0];
  if (elemSize <= 0 || (s->present && c != kSlotVars && c != kSlotNumbers && c != kSlotEffects && c != 0))
    return nullptr;
  int32_t& count = s->v.list.count;
  int32_t& cap = s->v.list.capacity;
  if (count < 0 || cap < 0 || count > cap) return nullptr;
  if (count == cap) {
    // Capacity runs 8, 16, 32 and so on. Doubling is still allowed at 2^24, giving 2^25, and is
    // refused after that, which keeps ncap within 32 bits.
    if (cap > (1 << 24)) return nullptr;
    const int32_t ncap = cap < 8 ? 8 : cap * 2;
    void* fresh = arena_.alloc(static_cast<size_t>(ncap) * static_cast<size_t>(elemSize));
    // The list is full here, so copying cap elements copies all of them.
    if (s->items && cap > 0) std::memcpy(fresh, s->items, static_cast<size_t>(cap) * static_cast<size_t>(elemSize));
    s->items = fresh;
    cap = ncap;
  }
  if (index) *index = count;
  return static_cast<char*>(s->items) + static_cast<size_t>(count++) * static_cast<size_t>(elemSize);
}

void NodeBuilder::addVars(StmtSlot* s, const std::vector<int32_t>& numbers) {
  // Numbers for which addElement returns null are skipped.
  for (int32_t v : numbers)
    if (void* e = addElement(s, 4, nullptr)) std::memcpy(e, &v, 4);
}

void NodeBuilder::addNumber(StmtSlot* s, double v) {
  if (void* e = addElement(s, 8, nullptr)) std::memcpy(e, &v, 8);
}

// Names are stored as a length byte followed by the characters, in chained blocks. lastIndex
// counts through the whole chain, not per block. The slot must be empty or already hold names,
// since items is followed as a chain before the content byte is set.
void NodeBuilder::addName(StmtSlot* s, std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 255);
  auto* block = static_cast<NameListBlock*>(s->items);
  NameListBlock* last = block;
  while (last && last->next) last = last->next;
  // Bytes used in the last block: walk its names.
  size_t used = 0;
  if (last) {
    // The last block's first name index is one past the lastIndex of the block before it.
    const int32_t first = last == block ? 0 : [&] {
      NameListBlock* b = block;
      while (b->next != last) b = b->next;
      return b->lastIndex + 1;
    }();
    // Each name takes its length byte plus its characters: "AB" and "C" give used = 3 + 2 = 5.
    for (int32_t k = first; k <= last->lastIndex; ++k) used += 1 + last->names[used];
  }
  if (!last || used + 1 + n > sizeof last->names) {
    auto* fresh = static_cast<NameListBlock*>(arena_.alloc(sizeof(NameListBlock)));
    // Taking over the previous lastIndex keeps the numbering continuous; -1 makes the first name
    // index 0 after the increment below.
    fresh->lastIndex = last ? last->lastIndex : -1;
    if (last) {
      last->next = fresh;
    } else {
      s->items = fresh;
    }
    last = fresh;
    used = 0;
  }
  last->names[used] = static_cast<uint8_t>(n);
  std::memcpy(last->names + used + 1, name.data(), n);
  ++last->lastIndex;
  s->present = 1;
  s->pad[0] = kSlotNames;
  s->v.list.count = last->lastIndex + 1;
}

namespace {

std::string numberText(double v) {
  if (isMissing(v)) {
    const char c = missingCode(v);
    return c == '.' ? std::string(".") : std::string(".") + c;
  }
  return fmt::format("{}", v);  // shortest text that reads back as v
}

std::string slotText(const StmtSlot& s, const DataLibrary* lib, HostDataSet* dataSet) {
  const int32_t count = s.v.list.count;
  switch (s.pad[0]) {
    case kSlotNumber:
      return numberText(s.v.number);
    case kSlotDataSet: {
      const DataSet* ds = lib ? lib->fromHandle(static_cast<const HostDataSet*>(s.v.handle)) : nullptr;
      return "data set " + (ds ? ds->displayName() : std::string("?"));
    }
    case kSlotText:
      return fmt::format("text \"{}\"", std::string(static_cast<const char*>(s.items), count > 0 ? count - 1 : 0));
    case kSlotLabel: {
      int16_t len;
      std::memcpy(&len, s.items, 2);
      return fmt::format("label \"{}\"", std::string(static_cast<const char*>(s.items) + 2, len > 0 ? len : 0));
    }
    case kSlotNames: {
      std::string out = "names";
      // Uses the same numbering as addName: a block's names start one past the previous block's
      // lastIndex, and off steps over length byte and characters.
      for (auto* b = static_cast<const NameListBlock*>(s.items); b; b = b->next) {
        size_t off = 0;
        const NameListBlock* prev = nullptr;
        for (auto* p = static_cast<const NameListBlock*>(s.items); p != b; p = p->next) prev = p;
        for (int32_t k = prev ? prev->lastIndex + 1 : 0; k <= b->lastIndex; ++k) {
          out += " " + std::string(reinterpret_cast<const char*>(b->names + off + 1), b->names[off]);
          off += 1 + b->names[off];
        }
      }
      return out;
    }
    case kSlotNumbers: {
      std::string out = "numbers";
      for (int32_t k = 0; k < count; ++k) out += " " + numberText(static_cast<const double*>(s.items)[k]);
      return out;
    }
    case kSlotEffects:
      return fmt::format("effects ({} items)", count);
    case kSlotVars: {
      // Without a known data set the numbers are printed alone; with one, a variable it knows
      // appears as 3(AGE), for example.
      const DataSet* ds = lib && dataSet ? lib->fromHandle(dataSet) : nullptr;
      std::string out = "variables";
      for (int32_t k = 0; k < count; ++k) {
        const int32_t v = static_cast<const int32_t*>(s.items)[k];
        out += " " + std::to_string(v);
        if (ds && ds->info(v)) out += "(" + std::string(ds->name(v)) + ")";
      }
      return out;
    }
    default:
      return fmt::format("filled (content {})", static_cast<int>(s.pad[0]));
  }
}

}  // namespace

std::string dumpStatementList(const StmtNode* head, const DataLibrary* lib, HostDataSet* dataSet) {
  std::string out;
  for (const StmtNode* n = head; n; n = n->next) {
    std::string name(n->name, sizeof n->name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    out += "node " + name + "\n  flags:";
    for (int k = 0; k < kStmtFlagBytes * 8; ++k)
      if (stmtFlag(n, k)) out += " " + std::to_string(k);
    out += "\n";
    // maxSlot is itself a valid slot number, hence <=. Slots for which stmtSlot gives null are
    // left out.
    for (int k = 0; k <= n->maxSlot; ++k)
      if (const StmtSlot* s = stmtSlot(n, k)) out += fmt::format("  slot {}: {}\n", k, slotText(*s, lib, dataSet));
  }
  return out;
}

}  // namespace vorn
