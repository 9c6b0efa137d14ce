// Record data as a byte string under which equal data meet, as DNS compares it: names ignore ASCII
// case, everything else counts byte for byte. Lets the cache and the answer limit index records in
// ordered maps instead of comparing each with every other.
#pragma once

#include <string>

#include "nearby/mdns/dns_message.h"

namespace zarvi::nearby::mdns {

// Equal for two data exactly when they compare equal; a different kind of data never gives the
// same key.
[[nodiscard]] std::string record_data_key(const RecordData& data);

}  // namespace zarvi::nearby::mdns
