#include <malloc.h>

#include "platform/heap.h"

namespace rz::platform {

void keepLargeBuffers() {
  // Setting these fixes them: glibc stops adjusting its thresholds on its own.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace rz::platform
