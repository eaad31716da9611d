// The crossproducts service of a design context: weighted sums of squares and
// crossproducts of the design columns and responses over the usable
// observations, and matrices derived from them, each computed once and kept in
// the context's cache by kind.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

#include "numeric/packed_size.h"

enum XpxKind : int32_t {
  kXpxRaw = 0,         // packed q x q raw SSCP, responses last
  kXpxSwept = 1,       // kind 0 swept on its first p' pivots
  kXpxSweptResp = 2,   // per response the first p' elements of its row of kind 1
  kXpxFree = 3,        // request only: empty the cache
  kXpxChol = 4,        // Cholesky root of kind 0
  kXpxCholInv = 5,     // kind 4 with its leading p' block inverted
  kXpxResidResp = 6,   // response block of kind 1
  kXpxRawResp = 7,     // response block of kind 0
  kXpxExplResp = 8,    // kind 7 minus kind 6
  kXpxHypothesis = 9,  // not cached: summary of a linear hypothesis
  kXpxStore = 10,      // request only: store a given matrix under a kind
  kXpxAliasing = 12,   // aliasing record of the first sweep
};

struct XpxCache {
  int32_t kind;
  void* matrix;
  XpxCache* next;
};

// Aliasing record (kind 12): for a pivot left unswept, row i of the matrix
// (row length p, the model's design-column count) holds its dependence on the
// earlier columns; for a swept pivot element (i, i) is 1 and flag i is 1.
struct XpxAliasing {
  ModelDesc* model;
  double* matrix;
  int32_t* flags;
  double tolerance;  // 1e-08
};

struct XpxHypothesis {
  int32_t m;
  double* L;  // m rows of p' coefficients
};

struct XpxSubfit {
  double* S;
  int32_t d;
  int32_t count;
  double* E;
  double* V;
};

// Any kind: the cached or newly made matrix (kind 2: the block of response
// `index`; kind 9: zxpxsubfit with the hypothesis in `arg`; kind 10: stores
// `arg` under kind `index`); null for an unknown kind or a missing source.
void* zxpxcache(DesignCtx* c, int32_t kind, int32_t index, void* arg, const char* letters);

// The service entries.
double* zxpxbuild(DesignCtx* c);
double* zxpxinv(DesignCtx* c);
double* zxpy(DesignCtx* c);
double* zypycss(DesignCtx* c);
double* zypyuss(DesignCtx* c);
XpxSubfit* zxpxsubfit(DesignCtx* c, const XpxHypothesis* h, int32_t y, const char* letters);

using XpxServiceFn = double*(DesignCtx* c);
using XpxSubfitFn = XpxSubfit*(DesignCtx* c, const XpxHypothesis* h, int32_t y, const char* letters);

// Row routines of the build: add one observation with weight w.
using XpxRowFn = void(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* row, double* a, double w);
void zxpxrowdense(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* row, double* a, double w);
void zxpxrowsel(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* row, double* a, double w);
void zxpxrow(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* row, double* a, double w);

// Inverts the leading n x n block of the packed lower triangle L in place.
int32_t zxpxcorr(double* L, int32_t n, double* work, double tolerance);
// Sweeps pivot i; 1 when swept, 0 when not (its row and column then zeroed and
// its dependence on the earlier columns written into the record).
int32_t zsweepmark(double* a, int32_t i, int32_t q, char* status, double* work, double tolerance, XpxAliasing* r);

// Internal to the service.
int32_t zxpxcols(const DesignCtx* c);          // p'
void zxpxsizecheck(int32_t q);                 // ends the step (1012) for a matrix too large
void* zxpxalloc(DesignCtx* c, int64_t bytes, bool zeroed);
void zxpxfree(DesignCtx* c, void* block);
double* zxpxcopy(DesignCtx* c, const double* a, int64_t n);
XpxCache* zxpxfind(DesignCtx* c, int32_t kind);
void zxpxput(DesignCtx* c, int32_t kind, void* matrix);
void zxpxdrop(DesignCtx* c, void* matrix);      // frees a cached matrix and forgets its node
double* zxpxswept(DesignCtx* c);                 // kind 1
XpxAliasing* zxpxaliasing(DesignCtx* c);         // kind 12
double* zxpxcholinv(DesignCtx* c);               // kind 5
double* zxpxexplained(DesignCtx* c);             // kind 8
void zxpxempty(DesignCtx* c);                    // kind 3
