// Our host's services for the model grammar beside the parse in progress
// (look-ahead and the current statement are vorn/parser's): parse item texts
// and numbers, name lists, list growth, the DEBUG setting, locale
// upper-casing and the trace log.
#pragma once

namespace vorn {

class Host;

void registerLanguageServices(Host& h);
void registerItemServices(Host& h);
void registerNameListServices(Host& h);
void registerSettingServices(Host& h);
void registerTraceLogServices(Host& h);

}  // namespace vorn
