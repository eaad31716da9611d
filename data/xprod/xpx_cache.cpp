// The cache of the crossproducts service: a list of {kind, matrix} nodes in
// the design pool, and the one entry point that answers a request by kind.
#include <cstring>

#include "data/levels/levels.h"
#include "data/xprod/xpx.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "host/callable.h"
#include "host/pool.h"

// Requests are answered by kind from a linked list: a kind found there is returned as it stands, a
// missing one is made, appended and then returned. The list owns its matrices, so a returned
// pointer goes stale once zxpxdrop, zxpxempty or a store under the same kind frees the block.
// Hypothesis summaries bypass the list. Nodes and matrices share one pool, and a request for no
// bytes still gets 8.
void* zxpxalloc(DesignCtx* c, int64_t bytes, bool zeroed) {
  return zpoolneed(nullptr, c->data->pool, bytes > 0 ? bytes : 8, zeroed ? kPoolZeroed : kPoolPlain);
}

void zxpxfree(DesignCtx* c, void* block) {
  if (block != nullptr) zpoolfree(c->data->pool, block);
}

double* zxpxcopy(DesignCtx* c, const double* a, int64_t n) {
  auto* out = static_cast<double*>(zxpxalloc(c, 8 * n, false));
  std::memcpy(out, a, 8 * static_cast<size_t>(n));
  return out;
}

XpxCache* zxpxfind(DesignCtx* c, int32_t kind) {
  for (XpxCache* n = c->xpx.cache; n != nullptr; n = n->next)
    if (n->kind == kind) return n;
  return nullptr;
}

// Appends without looking for a node of the same kind; zxpxfind would keep returning the older
// one, so callers search first. The zeroed node supplies the null link that ends the list.
void zxpxput(DesignCtx* c, int32_t kind, void* matrix) {
  auto* node = static_cast<XpxCache*>(zxpxalloc(c, sizeof(XpxCache), true));
  node->kind = kind;
  node->matrix = matrix;
  XpxCache** tail = &c->xpx.cache;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
}

namespace {

void freeMatrix(DesignCtx* c, int32_t kind, void* matrix) {
  if (kind == kXpxAliasing && matrix != nullptr) {
    auto* r = static_cast<XpxAliasing*>(matrix);
    // The aliasing record owns these two arrays, and their addresses are lost once the record
    // itself is freed.
    zxpxfree(c, r->matrix);
    zxpxfree(c, r->flags);
  }
  zxpxfree(c, matrix);
}

void unlink(DesignCtx* c, XpxCache* node) {
  // p points at the link rather than the node, so removing the head needs no case of its own.
  for (XpxCache** p = &c->xpx.cache; *p != nullptr; p = &(*p)->next) {
    if (*p != node) continue;
    *p = node->next;
    zxpxfree(c, node);
    return;
  }
}

// Kind 10: the given matrix under the given kind; a different one there is freed.
void* store(DesignCtx* c, int32_t kind, void* matrix) {
  if (XpxCache* n = zxpxfind(c, kind)) {
    // Storing the pointer already held must not free it, or the node would keep a dead block.
    if (n->matrix != matrix) freeMatrix(c, kind, n->matrix);
    n->matrix = matrix;
    return matrix;
  }
  zxpxput(c, kind, matrix);
  return matrix;
}

double* service(DesignCtx* c, int32_t slot) {
  HostEntry e = c->xpx.service[slot];
  return e != nullptr ? hostEntryFn<XpxServiceFn>(e)(c) : nullptr;
}

// A kind made by a service entry is cached when it was made.
void* cachedService(DesignCtx* c, int32_t kind, int32_t slot) {
  if (XpxCache* n = zxpxfind(c, kind)) return n->matrix;
  double* a = service(c, slot);
  // A null result is not cached, so the next request runs the service again.
  if (a != nullptr) zxpxput(c, kind, a);
  return a;
}

}  // namespace

void zxpxdrop(DesignCtx* c, void* matrix) {
  for (XpxCache* n = c->xpx.cache; n != nullptr; n = n->next) {
    if (n->matrix != matrix) continue;
    freeMatrix(c, n->kind, matrix);
    unlink(c, n);
    return;
  }
}

void zxpxempty(DesignCtx* c) {
  XpxCache* n = c->xpx.cache;
  c->xpx.cache = nullptr;
  while (n != nullptr) {
    XpxCache* next = n->next;
    freeMatrix(c, n->kind, n->matrix);
    zxpxfree(c, n);
    n = next;
  }
}

void* zxpxcache(DesignCtx* c, int32_t kind, int32_t index, void* arg, const char* letters) {
  switch (kind) {
    case kXpxRaw: return cachedService(c, kXpxRaw, 0);
    case kXpxSwept: return zxpxswept(c);
    case kXpxSweptResp: {
      auto* blocks = static_cast<double*>(cachedService(c, kXpxSweptResp, 2));
      if (blocks == nullptr) return nullptr;
      // With 4 columns, index 2 starts 8 doubles in; a negative index gives the first block.
      return blocks + static_cast<int64_t>(index < 0 ? 0 : index) * zxpxcols(c);
    }
    case kXpxFree: zxpxempty(c); return nullptr;
    case kXpxChol: return cachedService(c, kXpxChol, 1);
    case kXpxCholInv: return zxpxcholinv(c);
    case kXpxResidResp: return cachedService(c, kXpxResidResp, 3);
    case kXpxRawResp: return cachedService(c, kXpxRawResp, 4);
    case kXpxExplResp: return zxpxexplained(c);
    case kXpxHypothesis: {
      HostEntry e = c->xpx.service[5];
      if (e == nullptr) return nullptr;
      return hostEntryFn<XpxSubfitFn>(e)(c, static_cast<const XpxHypothesis*>(arg), index, letters);
    }
    // Here index carries the kind to store under, not a response number.
    case kXpxStore: return store(c, index, arg);
    case kXpxAliasing: return zxpxaliasing(c);
    default: return nullptr;
  }
}
