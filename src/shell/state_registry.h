// Managed state: one value per type, registered while the application is built and shared by
// every command for the application's life. After the build the registry is never changed, so
// reading it takes no lock; each state type guards its own contents. Reading a type that was never
// registered, or registering a type twice, is a programming error (exit 101).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace zarvi::shell {

class StateRegistry {
 public:
  template <class T, class... Args>
  void emplace(Args&&... args) {
    insert(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
  }

  template <class T>
  [[nodiscard]] T& get() const {
    return *static_cast<T*>(lookup(typeid(T)));
  }

  // Null when T was never registered.
  template <class T>
  [[nodiscard]] T* find() const noexcept {
    return static_cast<T*>(find_raw(typeid(T)));
  }

  // "state not managed for the type {T}": the message of get() for an unregistered type.
  [[nodiscard]] static std::string not_managed_message(const std::type_info& type);
  // The answer of a command whose application never registered a state it takes as `field`:
  // "state not managed for field `session` on command `capture_page`".
  [[nodiscard]] static std::string not_managed_for_command_message(std::string_view field, std::string_view command);

 private:
  void insert(const std::type_info& type, std::shared_ptr<void> value);
  [[nodiscard]] void* lookup(const std::type_info& type) const;
  [[nodiscard]] void* find_raw(const std::type_info& type) const noexcept;

  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace zarvi::shell
