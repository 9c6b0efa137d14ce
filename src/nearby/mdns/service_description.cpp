/*
 * Turns loose strings and values into a service description, or fails with the first problem
 * found. The checks run from the service type through the instance, full and host names to the TXT
 * entries, and the arguments are moved into the result only once all have passed, since the error
 * texts and later checks still read them.
 */
#include "nearby/mdns/service_description.h"

#include <utility>

#include "base/ascii.h"
#include "nearby/mdns/dns_name.h"

namespace zarvi::nearby::mdns {

namespace {

constexpr std::size_t kMaxTxtEntryLength = 255;

// Parsing enforces the DNS limits, then the shape is checked on the labels: exactly three, the
// first an underscore plus at least one character. "_x._tcp.local." passes; "_._tcp.local." does
// not.
Result<void> check_service_type(const std::string& text) {
  DnsName name = ZARVI_TRY(DnsName::from_text(text));
  const auto& labels = name.labels();
  bool shaped = labels.size() == 3 && labels[0].size() >= 2 && labels[0][0] == '_' &&
                (base::ascii_iequals(labels[1], "_tcp") || base::ascii_iequals(labels[1], "_udp")) &&
                base::ascii_iequals(labels[2], "local");
  if (!shaped) return fail("service type " + text + " is not of the form _name._tcp.local.");
  return {};
}

}  // namespace

std::string ServiceDescription::full_name() const { return instance_name + "." + service_type; }

Result<ServiceDescription> build_service(std::string service_type, std::string instance_name,
                                         std::string host_name, std::vector<base::IpAddress> addresses,
                                         std::uint16_t port, std::vector<TxtEntry> txt) {
  // Must come first: the full-name check below dereferences the parsed service type without
  // testing it.
  ZARVI_TRY(check_service_type(service_type));
  if (instance_name.empty()) return fail("empty instance name");
  if (instance_name.size() > kMaxLabelLength) return fail("instance name " + instance_name + " is longer than 63 bytes");
  // Each wire length counts the closing root byte, and the joined name has just one, hence the
  // minus 1: "ab" (4) with "_x._tcp.local." (15) makes 18. The instance name counts as a single
  // label even if it holds dots.
  if (DnsName::from_labels({instance_name}).wire_length() + DnsName::from_text(service_type)->wire_length() - 1 >
      kMaxNameLength) {
    return fail("full name is longer than 255 bytes");
  }
  DnsName host = ZARVI_TRY(DnsName::from_text(host_name));
  // Two labels at least, so "local." alone is refused.
  if (host.labels().size() < 2 || !base::ascii_iequals(host.labels().back(), "local")) {
    return fail("host name " + host_name + " is not under .local.");
  }
  for (const TxtEntry& entry : txt) {
    if (entry.key.empty()) return fail("empty TXT key");
    if (entry.key.find('=') != std::string::npos) return fail("TXT key " + entry.key + " holds '='");
    // The 1 is for the "=": a 5-byte key leaves room for 249 bytes of value.
    if (entry.key.size() + 1 + entry.value.size() > kMaxTxtEntryLength) {
      return fail("TXT entry " + entry.key + " is longer than 255 bytes");
    }
  }
  ServiceDescription service{
      .service_type = std::move(service_type),
      .instance_name = std::move(instance_name),
      .host_name = std::move(host_name),
      .addresses = std::move(addresses),
      .automatic_addresses = false,
      .port = port,
      .txt = std::move(txt),
  };
  // Read from the finished description, because the addresses parameter has been moved from by
  // now.
  service.automatic_addresses = service.addresses.empty();
  return service;
}

}  // namespace zarvi::nearby::mdns
