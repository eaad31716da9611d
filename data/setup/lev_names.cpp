// Names of the design columns, then equal names made distinct by a count
// after the name (A, A, A become A, A2, A3).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/kernel.h"
#include "model/names/col_names.h"

namespace {

// Column names are made first and compared afterwards: zlevuniquenames walks the columns in order
// and changes the later of two equal names. A temporary tree holds the final name of each column
// already passed, with a count that rises at each clash, so column order decides which one keeps
// its plain name. Changed names go through storeName into the design pool, because the tree's own
// pool is destroyed at the end.
constexpr int32_t kMaxName = 32;
constexpr int32_t kNameOffset = 28;

struct NameNode {
  // The link must stay first, since a tree node pointer is cast straight back to NameNode.
  SortTreeNode link;
  int32_t count;
  char name[4];  // allocated long enough for the name and its NUL
};
static_assert(offsetof(NameNode, count) == 24);
static_assert(offsetof(NameNode, name) == kNameOffset);

// Needs n of 1 or more: 9 gives 0.95 and so 1 digit, 12 gives 1.08 and so 2.
int32_t digitsOf(int32_t n) { return static_cast<int32_t>(std::log10(static_cast<float>(n))) + 1; }

NameNode* newNode(HostPool* pool, const char* name, int32_t width) {
  const int32_t len = static_cast<int32_t>(std::strlen(name));
  // Room for width characters and the NUL lets makeDistinct add a count in place; a longer name
  // still fits whole.
  const int32_t field = (width > len ? width : len) + 1;
  auto* n = static_cast<NameNode*>(zpoolneed(nullptr, pool, kNameOffset + field, kPoolZeroed));
  n->count = 1;
  std::memset(n->name, ' ', static_cast<size_t>(field));
  std::memcpy(n->name, name, static_cast<size_t>(len) + 1);
  return n;
}

SortTreeNode* findName(SortTreeNode** root, NameNode* n) {
  return ztrefind(root, n, 0, kNameOffset, &zcmpstrkey);
}

// Each try replaces the digits of the one before; a name with a count is
// never longer than w characters.
void makeDistinct(SortTreeNode** root, NameNode* n, int32_t len, int32_t w) {
  for (auto* found = reinterpret_cast<NameNode*>(findName(root, n)); found != nullptr;
       found = reinterpret_cast<NameNode*>(findName(root, n))) {
    // Raising the count of the node found moves a repeated clash on to a higher number. With A and
    // A2 present, a new A becomes A2, meets that node, becomes A2 again with its count now 2, then
    // A3.
    n->count = ++found->count;
    const int32_t d = digitsOf(n->count);
    // With w 8 and count 12, a name of 5 characters gets its digits at position 5; one of 7 gets
    // them at 6 and loses its last character.
    const int32_t pos = d > w - len ? (w - d > 0 ? w - d : 0) : len;
    zitoafield(n->count, n->name + pos, d);
    n->name[pos + d] = '\0';
  }
}

void storeName(DesignCtx* c, int32_t col, const char* name) {
  ModelDesc* m = c->model;
  const int32_t len = static_cast<int32_t>(std::strlen(name));
  char*& slot = m->colNames[col];
  // The current text's length stands for the size of its block, so a name no longer than that is
  // written over in place.
  if (slot == nullptr || len > static_cast<int32_t>(std::strlen(slot))) {
    if (slot != nullptr) zpoolfree(c->data->pool, slot);
    slot = static_cast<char*>(zdesignalloc(c, len + 1, false));
  }
  std::memcpy(slot, name, static_cast<size_t>(len) + 1);
  if (len > m->longestColName) m->longestColName = len;
  m->flags5 |= kMdNamesChanged;
}

}  // namespace

void zlevnames(DesignCtx* c) {
  ModelDesc* m = c->model;
  m->longestColName = 0;
  m->longestColLabel = 0;
  if (!m->perEffectNaming) {
    zcolnamesall(c);
    return;
  }
  m->colNames = static_cast<char**>(zdesignalloc(c, 8 * static_cast<int64_t>(m->colCount), true));
  m->colLabels = static_cast<char**>(zdesignalloc(c, 8 * static_cast<int64_t>(m->colCount), true));
  int32_t longest = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const char* n = m->effects[e].name;
    const int32_t len = n != nullptr ? static_cast<int32_t>(std::strlen(n)) : 0;
    if (len > longest) longest = len;
  }
  for (int32_t e = 0; e < m->effectCount; ++e) zcolnames(m, c->data->pool, e, longest);
}

void zlevuniquenames(DesignCtx* c) {
  ModelDesc* m = c->model;
  if ((m->classCount == 0 && m->ceCount == 0) || m->prefixNaming || m->colNames == nullptr) return;
  HostPool* pool = hostPoolCreate(0, 1024, 0);
  if (pool == nullptr) {
    hostMsgNoMemory(1024);
    hostStepEnd(1016, 0);
  }
  // A name with its count stays within the host's name length (8 under V6).
  const int32_t w = std::min(std::min(kMaxName, znamelimit()), m->longestColName + static_cast<int32_t>(::log10f(static_cast<float>(m->colCount + 1))) + 1);
  SortTreeNode* root = nullptr;
  for (int32_t col = 0; col < m->colCount; ++col) {
    const char* name = m->colNames[col] != nullptr ? m->colNames[col] : "";
    NameNode* n = newNode(pool, name, w);
    if (col > 0) makeDistinct(&root, n, static_cast<int32_t>(std::strlen(name)), w);
    if (std::strcmp(n->name, name) != 0) storeName(c, col, n->name);
    // Linked only once its name is final, because the name is the tree's key.
    ztrebld(&root, &n->link, 0, kNameOffset, &zcmpstrkey);
  }
  hostPoolDestroy(pool);
}
