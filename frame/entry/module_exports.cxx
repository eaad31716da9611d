// The loadable module's own object: keeps the two exports linked in.
#include "host/image.h"

extern "C" {
__attribute__((used)) static const void* const kExports[] = {
    reinterpret_cast<const void*>(&mcn_main), reinterpret_cast<const void*>(&qvvercn1)};
}
