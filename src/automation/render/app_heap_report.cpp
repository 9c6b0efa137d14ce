/*
 * Reads the switch for the heap report, measures the C heap and formats the line.
 */
#include "automation/render/app_heap_report.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

namespace zarvi::automation::render {

HeapReport heap_report_from_environment() {
  const char* value = std::getenv("ZARVI_RENDER_HEAP_REPORT");
  // Only the exact text "1" turns the report on; unset, empty or "true" leaves it off.
  return value != nullptr && std::string_view(value) == "1" ? HeapReport::AfterEachJob : HeapReport::Off;
}

std::size_t heap_bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::string heap_report_line(std::size_t bytes) {
  return "zarvi: heap in use " + std::to_string(bytes) + " bytes\n";
}

}  // namespace zarvi::automation::render
