// A catalogue message of the procedure as a 40-character variable label.
#include <cstring>

#include "frame/options/options.h"
#include "host/services.h"

void zlabelmsg(int32_t number, char* label, int32_t* length) {
  int32_t n = 0;
  const char* text = hostMsgTextRef(724, number, &n);
  if (!text || n < 0) n = 0;
  if (n > kLabelMsgWidth) n = kLabelMsgWidth;
  std::memset(label, ' ', kLabelMsgWidth);
  if (n > 0) std::memcpy(label, text, static_cast<size_t>(n));
  *length = n;
}
