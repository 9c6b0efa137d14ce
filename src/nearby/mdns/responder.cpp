#include "nearby/mdns/responder.h"

#include <utility>

namespace zarvi::nearby::mdns {

struct Responder::Engine {};

Result<std::shared_ptr<Responder>> Responder::create(ResponderOptions) {
  return fail("not available in this build");
}

Responder::Responder(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Responder::~Responder() = default;

Result<void> Responder::register_service(const ServiceDescription&) { return fail("not available"); }

void Responder::unregister(const std::string&) {}

Result<std::shared_ptr<BrowseEvents>> Responder::browse(const std::string&) { return fail("not available"); }

void Responder::stop_browse(const std::string&) {}

}  // namespace zarvi::nearby::mdns
