// Text made safe for a URL's path or query, or an IRI: the unreserved
// characters of RFC 3986 as they are, every other byte percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace records {

std::string percent_encoded(const std::string& text);
void append_percent_encoded(std::string& out, std::string_view text);

}  // namespace records
