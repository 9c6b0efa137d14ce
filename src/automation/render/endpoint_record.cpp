/*
 * Keeps one heap record behind an atomic pointer, so exit code on another thread can find the file
 * to remove without taking a lock.
 */
#include "automation/render/endpoint_record.h"

#include <unistd.h>

#include <atomic>

#include "automation/render/endpoint_file.h"

namespace zarvi::automation::render {

namespace {

struct EndpointRecord {
  std::filesystem::path path;
  std::string token;
};

// Set once and never freed: the idle watchdog may read it while the process ends.
std::atomic<const EndpointRecord*> g_endpoint_record{nullptr};

}  // namespace

void record_endpoint_file(std::filesystem::path path, std::string token) {
  auto* record = new EndpointRecord{std::move(path), std::move(token)};
  const EndpointRecord* expected = nullptr;
  // The strong form matters: a spurious failure would throw away the first record. A later call
  // finds the pointer set and deletes its own copy.
  if (!g_endpoint_record.compare_exchange_strong(expected, record, std::memory_order_acq_rel)) {
    delete record;
  }
}

std::optional<std::filesystem::path> endpoint_recorded_path() {
  const EndpointRecord* record = g_endpoint_record.load(std::memory_order_acquire);
  if (record == nullptr) return std::nullopt;
  return record->path;
}

void remove_endpoint_file() {
  const EndpointRecord* record = g_endpoint_record.load(std::memory_order_acquire);
  if (record == nullptr) return;
  // The pid is read now, not recorded, so a forked child fails the match and leaves its parent's
  // file alone.
  remove_endpoint_file_if_ours(record->path, static_cast<std::uint32_t>(::getpid()), record->token);
}

}  // namespace zarvi::automation::render
