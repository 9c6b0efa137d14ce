// Owns one reference to a GObject. Private to the shell's GTK side.
#pragma once

#include <glib-object.h>

#include <utility>

namespace zarvi::shell {

template <class T>
class GObjectRef {
 public:
  GObjectRef() noexcept = default;
  // Takes over a reference the caller owns (a *_new() result).
  [[nodiscard]] static GObjectRef adopt(T* object) noexcept { return GObjectRef(object); }
  // Adds a reference of its own.
  [[nodiscard]] static GObjectRef retain(T* object) noexcept {
    if (object != nullptr) g_object_ref(object);
    return GObjectRef(object);
  }

  GObjectRef(const GObjectRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }

  [[nodiscard]] T* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) noexcept : object_(object) {}

  T* object_ = nullptr;
};

}  // namespace zarvi::shell
