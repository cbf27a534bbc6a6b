#include "platform/heap.h"

namespace rz::platform {

void keepLargeBuffers() {}

}  // namespace rz::platform
