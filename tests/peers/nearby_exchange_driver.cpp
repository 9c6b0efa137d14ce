// The nearby exchange of one device as a line-oriented process, for peers written in other
// languages. It listens on loopback, is visible, and says "port N" on standard output. Then each
// line of standard input is one JSON request, answered by one JSON line:
//   {"op":"poll"}                                   -> the snapshot the page would get
//   {"op":"reply","exchangeId":ID,"token":T}        -> {"ok":null}
//   {"op":"decline","exchangeId":ID}                -> {"ok":null}
//   {"op":"invite","port":P,"token":T}              -> {"ok":TOKEN} or {"error":MESSAGE}
// An invite goes to 127.0.0.1:P and blocks this process until its answer.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <iostream>
#include <string>

#include "nearby/nearby.h"
#include "nearby/nearby_answer.h"
#include "nearby/nearby_send_invite.h"
#include "nearby/nearby_snapshot.h"
#include "nearby/nearby_test_hook.h"

namespace {

using namespace zarvi;
using namespace zarvi::nearby;

nlohmann::ordered_json answer(const Result<nlohmann::ordered_json>& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (result) {
    out["ok"] = *result;
  } else {
    out["error"] = result.error();
  }
  return out;
}

Result<nlohmann::ordered_json> handle(const std::shared_ptr<Nearby>& nearby, const nlohmann::json& request) {
  const std::string op = request.at("op").get<std::string>();
  if (op == "poll") return nearby_snapshot_serialize(ZARVI_TRY(nearby_snapshot(*nearby)));
  if (op == "reply") {
    ZARVI_TRY(nearby_answer_invite(*nearby, request.at("exchangeId").get<std::string>(),
                                   request.at("token").get<std::string>()));
    return nullptr;
  }
  if (op == "decline") {
    ZARVI_TRY(nearby_answer_invite(*nearby, request.at("exchangeId").get<std::string>(), std::nullopt));
    return nullptr;
  }
  if (op == "invite") {
    const std::string peer_id = "peer._zarvi._tcp.local.";
    test_hook::insert_peer(*nearby, peer_id,
                           NearbyPeer{.name = "Peer",
                                      .kind = 'd',
                                      .address = base::IpAddress::v4(127, 0, 0, 1),
                                      .exchange_port = request.at("port").get<std::uint16_t>(),
                                      .transport_port = 0});
    const std::string token = request.at("token").get<std::string>();
    const InviteTarget target = ZARVI_TRY(nearby_invite_target(*nearby, peer_id, token));
    return ZARVI_TRY(nearby_send_invite(*nearby, target, token));
  }
  return fail("unknown op " + op);
}

}  // namespace

int main() {
  const auto nearby = Nearby::create();
  auto port = test_hook::open_listener(nearby, platform::net::ListenOn::Loopback);
  if (!port) {
    std::cerr << port.error() << '\n';
    return 1;
  }
  test_hook::set_visible(*nearby, true);
  std::cout << "port " << *port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    const nlohmann::json request = nlohmann::json::parse(line);
    std::cout << answer(handle(nearby, request)).dump() << std::endl;
  }
  return 0;
}
