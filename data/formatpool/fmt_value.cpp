// Formatting one value in a thread's slot of the Format pool.
#include <cstring>

#include "data/formatpool/format_pool.h"
#include "host/encoding.h"
#include "host/formats.h"

namespace {

// Formats the raw value held in a slot and leaves the text in outText with its length in
// outLength. zfmtvalue picks variable i's format instance, makes the transcoders its kinds ask
// for, and sends the value to numeric or character. Both run the format into the slot's work
// buffer first, then copy bytes or transcode wide text into outText. The buffers belong to the
// slot, so the next call overwrites this result.
bool acceptedNumericRun(int32_t st) { return st == 0 || st == kFmtWidened || st == kFmtStarred; }
bool transcoded(int32_t st) { return st == 0 || st == kFmtTruncated; }

// The transcoders a variable's instance needs, made once per slot.
bool transcoders(FmtSlot* s, uint32_t kinds) {
  FormatPool* p = s->header;
  if ((kinds & kFmtOutputWide) && s->outTc == nullptr) s->outTc = encOutputTranscoder(p->encSvc, p->encoding);
  if ((kinds & kFmtInputWide) && s->inTc == nullptr) s->inTc = encInputTranscoder(p->encSvc, p->encoding);
  return !((kinds & kFmtOutputWide) && s->outTc == nullptr) && !((kinds & kFmtInputWide) && s->inTc == nullptr);
}

// A wide numeric text comes out right-justified in the output width.
int32_t numeric(FmtSlot* s, int32_t i, HostFmtInstance* f, uint32_t kinds) {
  FormatPool* p = s->header;
  int32_t produced = 0;
  // work holds longestOut two-byte units, which gives byte output 2 * longestOut bytes of room.
  if (!(kinds & kFmtOutputWide)) {
    if (fmtRun(f, p->outWidths[i], p->fmtDecimals[i], &s->numIn, 8, s->work, 2 * p->longestOut, &produced) != 0)
      return 3;
    std::memcpy(s->outText, s->work, static_cast<size_t>(produced));
    s->outLength = produced;
    return 0;
  }
  if (!acceptedNumericRun(fmtRun(f, p->fmtWidths[i], p->fmtDecimals[i], &s->numIn, 8, s->work, p->longestOut, &produced)))
    return 3;
  // With an output width of 12 and 8 units produced, pad is 4: blanks fill positions 0 to 3, the
  // text starts at 4 and outLength is n + 4. Text wider than the output width gets no padding.
  int32_t pad = p->outWidths[i] - produced;
  if (pad < 0) pad = 0;
  if (pad > 0) std::memset(s->outText, ' ', static_cast<size_t>(pad));
  int32_t n = 0;
  if (!transcoded(tcRun(s->outTc, s->work, produced, s->outText + pad, p->longestOut - pad, &n))) {
    s->outLength = 0;
    return 4;
  }
  s->outLength = n + pad;
  return 0;
}

int32_t character(FmtSlot* s, int32_t i, HostFmtInstance* f, uint32_t kinds) {
  FormatPool* p = s->header;
  const void* in = s->charIn;
  int32_t inLength = s->charInLength;
  if (kinds & kFmtInputWide) {
    // The same maximum that sizes wideIn, so the limit given to the transcoder matches the buffer.
    const int32_t cap = p->longestOut > p->longestIn ? p->longestOut : p->longestIn;
    if (!transcoded(tcRun(s->inTc, s->charIn, s->charInLength, s->wideIn, cap, &inLength))) return 3;
    in = s->wideIn;
  }
  int32_t produced = 0;
  const int32_t capacity = (kinds & kFmtOutputWide) ? p->longestOut : 2 * p->longestOut;
  if (fmtRun(f, p->outWidths[i], 0, in, inLength, s->work, capacity, &produced) != 0) return 3;
  if (kinds & kFmtOutputWide) {
    int32_t n = 0;
    if (!transcoded(tcRun(s->outTc, s->work, produced, s->outText, p->longestOut, &n))) {
      s->outLength = 0;
      return 4;
    }
    s->outLength = n;
    return 0;
  }
  // Byte output, whether or not the input was transcoded, is the result.
  std::memcpy(s->outText, s->work, static_cast<size_t>(produced));
  s->outLength = produced;
  return 0;
}

}  // namespace

int32_t zfmtvalue(FmtSlot* slot, int32_t i) {
  FormatPool* p = slot->header;
  if (p == nullptr) return 1;
  if (i < 0 || i >= p->varCount) return 2;
  // Cleared before formatting starts, so status 3 or 4 leaves an empty result and not the previous
  // value's text.
  slot->outLength = 0;
  HostFmtInstance* f = slot->instances[i];
  const uint32_t kinds = fmtKinds(f);
  if (!transcoders(slot, kinds)) return 1;
  return p->types[i] == 1 ? numeric(slot, i, f, kinds) : character(slot, i, f, kinds);
}
