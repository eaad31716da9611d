// The terms of a polynomial effect: monomials of degree 1 .. D in degree
// order, lexicographic within a degree, and the parent table the value sweep
// reads to extend the terms of one degree to the next.
#include <cmath>
#include <cstring>
#include <vector>
#include <algorithm>

#include "effects/ce_build.h"
#include "frame/host_services.h"
#include "host/kernel.h"
#include "model/desc/model_desc_build.h"

namespace {

constexpr int64_t kCap = 2147483647;

// C(m, c) in double precision with the cap, as the term tables count.
int64_t choose(int32_t m, int32_t k) {
  const int32_t c = std::min(k, m - k);
  if (c <= 0) return 1;
  double v = 1;
  for (int32_t j = 0; j < c; ++j) {
    const double num = m - j, den = c - j;
    if (v / den > static_cast<double>(kCap / static_cast<int64_t>(num))) return kCap;
    v = v * num / den;
  }
  return static_cast<int64_t>(std::floor(v + 0.5));
}

// Occurrences of the term's first variable (the terms are sorted).
int32_t firstRun(const int32_t* pos, int32_t k) {
  int32_t r = 1;
  while (r < k && pos[r] == pos[0]) ++r;
  return r;
}

bool exceeds(const int32_t* pos, int32_t k, int32_t M) {
  for (int32_t i = 0; i < k;) {
    int32_t r = 1;
    while (i + r < k && pos[i + r] == pos[i]) ++r;
    if (r > M) return true;
    i += r;
  }
  return false;
}

}  // namespace

int64_t zpolytermtotal(int32_t n, int32_t D, int32_t M) {
  if (M >= D) {
    int64_t total = 0;
    for (int32_t k = 1; k <= D; ++k) {
      total += choose(n + k - 1, k);
      if (total > kCap) return kCap;
    }
    return total;
  }
  // Multisets of each size with every multiplicity at most M.
  std::vector<int64_t> ways(static_cast<size_t>(D) + 1, 0), next(ways.size());
  ways[0] = 1;
  for (int32_t v = 0; v < n; ++v) {
    std::fill(next.begin(), next.end(), 0);
    for (int32_t k = 0; k <= D; ++k)
      for (int32_t r = 0; r <= M && k + r <= D; ++r) next[k + r] = std::min(kCap, next[k + r] + ways[k]);
    ways.swap(next);
  }
  int64_t total = 0;
  for (int32_t k = 1; k <= D; ++k) total = std::min(kCap, total + ways[k]);
  return total;
}

// Positions (0 .. n-1) of every term, degree by degree; dropping the terms
// that repeat a variable more than M times; then the tables of `d` in
// continuous-record indices.
void zpolyterms(PolyDetails* d, const int32_t* contVars) {
  const int32_t n = d->nVars, D = d->degreeCount, M = d->maxDegree;
  d->degreeMonomials = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(D), true));
  d->termStart = static_cast<int32_t*>(zdescalloc(4 * (static_cast<int64_t>(D) + 1), true));
  if (D > 1) d->termParent = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(D - 1) * n, true));
  int64_t entries = 0;
  // Per degree: term count, entry offset (one more) and first term index.
  auto* counts = static_cast<int64_t*>(zdescalloc(8 * (3 * static_cast<int64_t>(D) + 4), true));
  int64_t* start = counts + D + 1;
  int64_t* first = start + D + 2;
  for (int32_t k = 1; k <= D; ++k) {
    counts[k] = choose(n + k - 1, k);
    entries += counts[k] * k;
  }
  // Positions of the full table, then kept in place.
  auto* pos = static_cast<int32_t*>(zdescalloc(4 * entries, false));
  for (int32_t i = 0; i < n; ++i) pos[i] = i;
  start[2] = n;
  first[1] = 0;
  for (int32_t k = 1; k < D; ++k) {
    int64_t out = start[k + 1];
    const int64_t endTerm = first[k] + counts[k];
    first[k + 1] = endTerm;
    int64_t t = first[k];
    for (int32_t i = 0; i < n; ++i) {
      while (t < endTerm && pos[start[k] + (t - first[k]) * k] < i) ++t;
      d->termParent[static_cast<int64_t>(k - 1) * n + i] = static_cast<int32_t>(t);
      for (int64_t u = t; u < endTerm; ++u) {
        pos[out++] = i;
        std::memcpy(pos + out, pos + start[k] + (u - first[k]) * k, 4 * static_cast<size_t>(k));
        out += k;
      }
    }
    start[k + 2] = out;
  }
  // Close up the kept terms degree by degree.
  int64_t keptEntries = 0, keptTerms = 0;
  for (int32_t k = 1; k <= D; ++k) {
    int32_t kept = 0;
    for (int64_t t = 0; t < counts[k]; ++t) {
      const int32_t* term = pos + start[k] + t * k;
      if (k > M && exceeds(term, k, M)) continue;
      std::memmove(pos + keptEntries, term, 4 * static_cast<size_t>(k));
      keptEntries += k;
      ++kept;
    }
    d->degreeMonomials[k - 1] = kept;
    keptTerms += kept;
    d->termStart[k] = static_cast<int32_t>(keptTerms);
  }
  // Parent rows from degree M on, over the kept terms.
  int64_t at = 0;
  for (int32_t k = 1; k < D; ++k) {
    const int32_t count = d->degreeMonomials[k - 1];
    if (k >= M) {
      for (int32_t i = 0; i < n; ++i) {
        int32_t found = d->termStart[k];
        for (int32_t t = 0; t < count; ++t) {
          const int32_t* term = pos + at + static_cast<int64_t>(t) * k;
          if (term[0] < i) continue;
          if (term[0] == i && firstRun(term, k) >= M) continue;
          found = d->termStart[k - 1] + t;
          break;
        }
        d->termParent[static_cast<int64_t>(k - 1) * n + i] = found;
      }
    }
    at += static_cast<int64_t>(count) * k;
  }
  d->monomials = static_cast<int32_t*>(zdescalloc(4 * (keptEntries > 0 ? keptEntries : 1), false));
  for (int64_t e = 0; e < keptEntries; ++e) d->monomials[e] = contVars[pos[e]];
  d->monomialCount = static_cast<int32_t>(keptTerms);
  zpoolfree(gHostCtx->pools[1], pos);
  zpoolfree(gHostCtx->pools[1], counts);
}
