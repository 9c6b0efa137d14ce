/*
 * Holds one shared value per C++ type and finds it again by that type. The header's templates
 * erase the type to a void pointer and pass its type_info here, so the key alone vouches for the
 * cast back. Both reads use one search, find_raw; lookup turns its null into a fatal exit.
 */
#include "shell/state_registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "base/terminate_handler.h"

namespace zarvi::shell {

namespace {

std::string readable_type_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
  // The demangler allocates with malloc; after a failure the pointer is null and free does
  // nothing.
  std::free(demangled);
  return name;
}

}  // namespace

std::string StateRegistry::not_managed_for_command_message(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) + "`";
}

std::string StateRegistry::not_managed_message(const std::type_info& type) {
  return "state not managed for the type " + readable_type_name(type);
}

void StateRegistry::insert(const std::type_info& type, std::shared_ptr<void> value) {
  // emplace never overwrites, so a repeated type gives false.
  if (!values_.emplace(std::type_index(type), std::move(value)).second) {
    base::fatal("state already managed for the type " + readable_type_name(type));
  }
}

void* StateRegistry::lookup(const std::type_info& type) const {
  void* value = find_raw(type);
  if (value == nullptr) base::fatal(not_managed_message(type));
  return value;
}

void* StateRegistry::find_raw(const std::type_info& type) const noexcept {
  const auto it = values_.find(std::type_index(type));
  return it == values_.end() ? nullptr : it->second.get();
}

}  // namespace zarvi::shell
