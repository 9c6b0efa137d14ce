// The decompressed content of one catalog entry: a move-only byte buffer that belongs to the
// caller. It is grown with realloc, so a large entry is decoded without zero-filling or copying
// (glibc moves large blocks with mremap), and `release()` hands the block to anything that frees
// with free()/g_free() (g_bytes_new_take) without another copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zarvi::context {

class AssetBytes {
 public:
  AssetBytes() noexcept = default;
  AssetBytes(const AssetBytes&) = delete;
  AssetBytes& operator=(const AssetBytes&) = delete;
  AssetBytes(AssetBytes&& other) noexcept;
  AssetBytes& operator=(AssetBytes&& other) noexcept;
  ~AssetBytes();

  [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
  [[nodiscard]] std::string_view view() const noexcept {
    return {reinterpret_cast<const char*>(data_), size_};
  }
  [[nodiscard]] std::string to_string() const { return std::string(view()); }

  // Gives up the block (may be null when empty); the caller frees it with std::free.
  [[nodiscard]] std::uint8_t* release() noexcept;

  // For the decoder: room for at least `capacity` bytes, and the writable space past size().
  // Allocation failure throws std::bad_alloc.
  void reserve(std::size_t capacity);
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  [[nodiscard]] std::uint8_t* spare() noexcept { return data_ + size_; }
  // Marks `count` bytes of the spare room as written.
  void commit(std::size_t count) noexcept { size_ += count; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zarvi::context
