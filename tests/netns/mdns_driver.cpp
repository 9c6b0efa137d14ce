// Our mDNS responder as a line-oriented process, for the tests that meet other mDNS programs in
// network namespaces. Arguments: `--interface NAME` (repeatable; default every multicast interface),
// `--family ipv4` or `--family ipv6` (default both). It says {"event":"ready"} (or {"event":"error","text":...} and exits 1), then each line of
// standard input is one JSON request, answered by one JSON line:
//   {"op":"register","instance":I,"port":P,"txt":[[K,V],...]}  -> {"ok":FULL_NAME} or {"error":TEXT}
//   {"op":"unregister","name":FULL_NAME}                       -> {"ok":null}
//   {"op":"browse","type":T}                                    -> {"ok":null} or {"error":TEXT}
//   {"op":"stop_browse","type":T}                               -> {"ok":null}
// Browse events come as {"event":"resolved","fullName":...,"port":...,"addresses":[...],"txt":[[K,V],...]}
// or {"event":"removed","serviceType":...,"fullName":...}. End of input drops the responder, which
// sends goodbyes for what is still registered, and the process exits.
#include <nlohmann/json.hpp>

#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/named_thread.h"
#include "base/utf8.h"
#include "nearby/mdns/responder.h"

namespace {

using namespace zarvi;
using namespace zarvi::nearby::mdns;

class Output {
 public:
  void line(const nlohmann::ordered_json& value) {
    std::lock_guard lock(mutex_);
    std::cout << value.dump() << std::endl;
  }

 private:
  std::mutex mutex_;
};

nlohmann::ordered_json txt_json(const std::vector<TxtEntry>& txt) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const TxtEntry& entry : txt) out.push_back({base::utf8_lossy(entry.key), base::utf8_lossy(entry.value)});
  return out;
}

nlohmann::ordered_json event_json(const BrowseEvent& event) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (const auto* resolved = std::get_if<ResolvedService>(&event)) {
    out["event"] = "resolved";
    out["fullName"] = resolved->full_name;
    out["port"] = resolved->port;
    out["addresses"] = nlohmann::ordered_json::array();
    for (const auto& address : resolved->addresses) out["addresses"].push_back(address.text());
    out["txt"] = txt_json(resolved->txt);
  } else if (const auto* removed = std::get_if<RemovedService>(&event)) {
    out["event"] = "removed";
    out["serviceType"] = removed->service_type;
    out["fullName"] = removed->full_name;
  } else {
    out["event"] = "other";
  }
  return out;
}

Result<nlohmann::ordered_json> handle(Responder& responder, Output& output, const nlohmann::json& request) {
  const std::string op = request.at("op").get<std::string>();
  if (op == "register") {
    std::vector<TxtEntry> txt;
    for (const auto& pair : request.at("txt")) txt.push_back({pair.at(0).get<std::string>(), pair.at(1).get<std::string>()});
    const std::string instance = request.at("instance").get<std::string>();
    ServiceDescription service = ZARVI_TRY(build_service("_zarvi._tcp.local.", instance, instance + ".local.", {},
                                                         request.at("port").get<std::uint16_t>(), std::move(txt)));
    ZARVI_TRY(responder.register_service(service));
    return service.full_name();
  }
  if (op == "unregister") {
    responder.unregister(request.at("name").get<std::string>());
    return nullptr;
  }
  if (op == "browse") {
    std::shared_ptr<BrowseEvents> events = ZARVI_TRY(responder.browse(request.at("type").get<std::string>()));
    ZARVI_TRY(base::start_named_thread("browse", [events, &output] {
      while (auto event = events->next()) output.line(event_json(*event));
    }));
    return nullptr;
  }
  if (op == "stop_browse") {
    responder.stop_browse(request.at("type").get<std::string>());
    return nullptr;
  }
  return fail("unknown op " + op);
}

}  // namespace

int main(int argc, char** argv) {
  ResponderOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--interface") options.interfaces.push_back(value);
    if (flag == "--family") options.families = value == "ipv4" ? IpFamilies::Ipv4Only : IpFamilies::Ipv6Only;
  }
  // The browse threads write here until the process ends, so it outlives them.
  static Output output;
  auto responder = Responder::create(options);
  if (!responder) {
    output.line({{"event", "error"}, {"text", "mDNS unavailable: " + responder.error()}});
    return 1;
  }
  output.line({{"event", "ready"}});
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    try {
      auto result = handle(**responder, output, nlohmann::json::parse(line));
      if (result) {
        answer["ok"] = *result;
      } else {
        answer["error"] = result.error();
      }
    } catch (const std::exception& error) {
      answer["error"] = error.what();
    }
    output.line(answer);
  }
  responder->reset();
  output.line({{"event", "stopped"}});
  return 0;
}
