// Session services of our host: the statement buffer, macro variables,
// system options, text formatting, and the data set services of the
// statement reading.
#pragma once

namespace vorn {

class Host;

void registerSessionServices(Host& h);  // all of the below
void registerStmtBufferServices(Host& h);
void registerMacroServices(Host& h);
void registerSystemOptionServices(Host& h);
void registerFormatServices(Host& h);
void registerSessionDataSetServices(Host& h);

}  // namespace vorn
