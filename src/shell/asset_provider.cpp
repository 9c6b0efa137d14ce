/*
 * Moves the bytes into shared ownership, so the span stays valid across copies of the answer.
 */
#include "shell/asset_provider.h"

#include <utility>

namespace zarvi::shell {

ServedAsset ServedAsset::from_bytes(Bytes bytes, std::string mime_type) {
  auto owned = std::make_shared<const Bytes>(std::move(bytes));
  return ServedAsset{.mime_type = std::move(mime_type), .bytes = *owned, .owner = owned};
}

}  // namespace zarvi::shell
