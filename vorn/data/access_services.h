// Host services of data access that the module reaches through its vectors:
// host-callable entries, keyed trees, the sort, utility stores, data views,
// BY groups, variable maps and record requests.
#pragma once
#include <cstdint>

namespace vorn {

class Host;

void registerDataAccessServices(Host& h);  // all of the below
void registerEntryServices(Host& h);
void registerTreeServices(Host& h);
void registerSortServices(Host& h);
void registerStoreServices(Host& h);
void registerRecordServices(Host& h);
void registerVarMapServices(Host& h);

// Entries made and not yet released in this step (for tests).
int64_t liveEntryCount();
// Bytes a utility store keeps in memory before it moves to a temporary file.
void setStoreSpillThreshold(int64_t bytes);
int64_t storeSpillThreshold();

}  // namespace vorn
