// A measuring aid for the render bench: with ZARVI_RENDER_HEAP_REPORT=1 in its environment the
// render server writes, after each job's window is gone, how many bytes of the C heap are in use
// (every malloc arena plus mmapped blocks, from glibc's mallinfo2). Off by default; it says nothing
// about WebKit's own allocator, which keeps to its own pages.
#pragma once

#include <cstddef>
#include <string>

namespace zarvi::automation::render {

enum class HeapReport { Off, AfterEachJob };

[[nodiscard]] HeapReport heap_report_from_environment();

[[nodiscard]] std::size_t heap_bytes_in_use();

// "zarvi: heap in use {n} bytes\n"
[[nodiscard]] std::string heap_report_line(std::size_t bytes);

}  // namespace zarvi::automation::render
