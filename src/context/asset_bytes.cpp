// A realloc-grown byte buffer for decoded catalog entries.
#include "context/asset_bytes.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace zarvi::context {

// The source is left null with zero size and capacity, so its destructor frees nothing.
AssetBytes::AssetBytes(AssetBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AssetBytes& AssetBytes::operator=(AssetBytes&& other) noexcept {
  // Without this test a self-move would free the block and then keep the dangling pointer.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

AssetBytes::~AssetBytes() { std::free(data_); }

std::uint8_t* AssetBytes::release() noexcept {
  size_ = 0;
  capacity_ = 0;
  return std::exchange(data_, nullptr);
}

void AssetBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // A failed realloc leaves the old block alive, so data_ changes only after the null check and
  // the throw loses no content.
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
}

}  // namespace zarvi::context
