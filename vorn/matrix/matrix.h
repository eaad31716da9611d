// HostMatrix services of the host.
#pragma once

namespace vorn {
class Host;
void registerMatrixServices(Host& h);  // hostSweepPivot
}  // namespace vorn
