// Attribute values of one tag for the head scan of site_fetch: a forgiving reader over the text
// between a tag's name and its ">", and the few character references that icon and stylesheet
// addresses carry in practice. Not an HTML tokenizer: it only has to agree with the scan.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvi::web_access {

// The value of the first attribute named `wanted` (given in lower case; names compare without
// regard to ASCII case), with its entities decoded. A name without "=" has the empty value.
[[nodiscard]] std::optional<std::string> site_fetch_attr_value(std::string_view attributes, std::string_view wanted);

// "&amp;", "&#38;", "&quot;", "&#39;" and "&apos;", replaced one after the other over the whole
// text, so "&amp;quot;" ends as a double quote. Nothing else is decoded.
[[nodiscard]] std::string decode_attribute_entities(std::string_view value);

}  // namespace zarvi::web_access
