// Each attempt's own name: a random UUID (version 4), made by the program
// that plays the part, so its record can be written again (after a failed
// write, or with more of the part) without making a second one.
#pragma once

#include <optional>
#include <string>

namespace records {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower-case hexadecimal.
std::string new_attempt_name();

// The name-based UUID (version 5, SHA-1) of `name` in the name space
// `name_space` (a UUID's text): the same name always gives the same UUID.
// Nothing when `name_space` is not a UUID.
std::optional<std::string> name_based_uuid(const std::string& name_space, const std::string& name);

// The name space of URLs (RFC 4122, appendix C).
inline const std::string url_name_space = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

}  // namespace records
