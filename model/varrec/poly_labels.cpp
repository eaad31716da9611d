// Names and column labels of polynomial effects: one label per monomial,
// runs of a repeated variable written as a power (x^2) or a product (x*x).
#include <cmath>
#include <cstring>

#include "host/datasets.h"
#include "host/session.h"
#include "model/desc/model_desc_build.h"
#include "model/varrec/var_recs.h"

namespace {

// Adding 0.5 keeps the logarithm away from whole numbers at powers of ten: 9 gives 1.98 and 10
// gives 2.02, which truncate to 1 and 2 digits.
int32_t digits(int32_t r) { return static_cast<int32_t>(std::log10(r + 0.5) + 1); }

struct Name {
  const char* text;
  int32_t length;
};

Name contName(const ModelDesc* m, int32_t p) {
  const HostVarInfo* info = m->contVars[p].info;
  if (info == nullptr) return {"", 0};
  return {info->name, info->nameLength};
}

// Counts adjacent repeats only, so a variable that returns after another one starts a new run.
int32_t runLength(const int32_t* vars, int32_t n, int32_t i) {
  int32_t r = 1;
  while (i + r < n && vars[i + r] == vars[i]) ++r;
  return r;
}

void append(char* out, int32_t& pos, const char* text, int32_t length) {
  if (length > 0) std::memcpy(out + pos, text, static_cast<size_t>(length));
  pos += length;
}

// Asks for at least one byte, so an empty label still makes a valid request.
char* block(int64_t n) { return static_cast<char*>(zdescalloc(n > 0 ? n : 1, false)); }

}  // namespace

// Counts a separator after each factor and takes the last one off at the end. For x, x, y with
// one-character names, separator and power sign and no prefix, style 0 gives 4 + 2 - 1 = 5
// (x^2*y); the other styles give 4 + 2 - 1 = 5 too (x*x*y).
int32_t zpolytermlength(const ModelDesc* m, const PolyDetails* d, int32_t n, const int32_t* vars) {
  int32_t length = 0;
  for (int32_t i = 0; i < n;) {
    const int32_t r = runLength(vars, n, i);
    const int32_t part = contName(m, vars[i]).length + d->prefixLength + d->separatorLength;
    if (d->labelStyle == 0)
      length += part + (r > 1 ? digits(r) + d->powerLength : 0);
    else
      length += r * part;
    i += r;
  }
  return n > 0 ? length - d->separatorLength : 0;
}

// Must stay in step with zpolytermlength, which sizes the buffer. No terminating null is written,
// so the stored length is part of the label.
void zpolyterm(const ModelDesc* m, const PolyDetails* d, int32_t n, const int32_t* vars, char* out) {
  int32_t pos = 0;
  for (int32_t i = 0; i < n;) {
    const int32_t r = runLength(vars, n, i);
    const Name v = contName(m, vars[i]);
    if (i > 0) append(out, pos, d->separator, d->separatorLength);
    const int32_t copies = d->labelStyle == 0 ? 1 : r;
    for (int32_t c = 0; c < copies; ++c) {
      if (c > 0) append(out, pos, d->separator, d->separatorLength);
      append(out, pos, d->prefix, d->prefixLength);
      append(out, pos, v.text, v.length);
    }
    if (d->labelStyle == 0 && r > 1) {
      append(out, pos, d->power, d->powerLength);
      // The exponent is formatted in a local buffer and just its k characters are copied, since
      // out has room for the label alone.
      char num[16];
      const int32_t k = hostFormatText(num, sizeof num, "%d", {msgInt(r)});
      append(out, pos, num, k);
    }
    i += r;
  }
}

// A whole effect gets the given name and one label per monomial; a piece gets a name built from
// its own monomial. Labels or a name already present make a repeated call do nothing.
int32_t zpolylabels(ModelDesc* m, ConstructedEffect* ce, const char* name, int32_t nameLength) {
  if (ce->type != kCePolynomial || ce->poly == nullptr) return 0;
  const PolyDetails* d = ce->poly;
  if (!ce->isPiece) {
    if (ce->levelLabels != nullptr) return 0;
    ce->name = block(nameLength);
    if (nameLength > 0) std::memcpy(ce->name, name, static_cast<size_t>(nameLength));
    ce->nameLength = nameLength;
    const int32_t t = d->monomialCount;
    ce->levelLabelLength = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(t), true));
    ce->levelLabels = static_cast<char**>(zdescalloc(8 * static_cast<int64_t>(t), true));
    ce->longestLevelLabel = 0;
    const int32_t* vars = d->monomials;
    int32_t term = 0;
    for (int32_t g = 1; g <= d->degreeCount; ++g) {
      // Monomials lie degree after degree, and one of degree g takes g entries, hence the step of
      // g. Counts {2, 3} for degrees 1 and 2 mean 5 terms in 2 + 6 = 8 entries. The test on term
      // keeps the writes inside the t slots.
      for (int32_t k = 0; k < d->degreeMonomials[g - 1] && term < t; ++k, ++term, vars += g) {
        const int32_t len = zpolytermlength(m, d, g, vars);
        ce->levelLabelLength[term] = len;
        if (len > ce->longestLevelLabel) ce->longestLevelLabel = len;
        ce->levelLabels[term] = block(len);
        zpolyterm(m, d, g, vars, ce->levelLabels[term]);
      }
    }
    return 0;
  }
  if (ce->nameLength != 0) return 0;
  ce->longestLevelLabel = 0;
  const int32_t len = zpolytermlength(m, d, ce->monoDegree, ce->monoVars);
  // Room for the effect name and an underscore: name p and label x^2 give p_x^2, length 5.
  const int32_t lead = d->namePrefix ? nameLength + 1 : 0;
  ce->name = block(len + lead);
  if (lead > 0) {
    std::memcpy(ce->name, name, static_cast<size_t>(nameLength));
    ce->name[nameLength] = '_';
  }
  zpolyterm(m, d, ce->monoDegree, ce->monoVars, ce->name + lead);
  ce->nameLength = len + lead;
  return 0;
}
