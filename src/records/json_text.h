// JSON text written directly, for the long exports: a string's escaping
// and the numbers, as nlohmann::json's dump writes them (so a reader sees
// the same bytes whichever wrote them).
#pragma once

#include <string>
#include <string_view>

namespace records {

// Appends `text` as a JSON string, quotes included: `"` and `\` escaped,
// control characters as \b \t \n \f \r or \u00xx, other characters as
// they are; each byte that is not part of valid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The same without the quotes.
void append_json_escaped(std::string& out, std::string_view text);

void append_json_number(std::string& out, long long number);

// The shortest text that reads back as `number`, with ".0" when that text
// is a whole number.
void append_json_number(std::string& out, double number);

}  // namespace records
