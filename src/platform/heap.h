// How the process's heap treats the large buffers of vault work.
#pragma once

namespace rz::platform {

// A save or sync allocates and frees several buffers the size of the sealed vault. By default
// glibc hands those back to the system and takes them again, page fault by page fault, on every
// request; this keeps up to 64 MiB of freed memory for reuse instead (in one arena, since each
// local request is served on a thread of its own). Call once, before other threads start.
// Nothing to do on Windows.
void keepLargeBuffers();

}  // namespace rz::platform
