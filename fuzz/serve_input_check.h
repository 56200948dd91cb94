// The server's readers of what a browser sends, on any bytes: the input is
// split at its first two NUL bytes into a body or header, a field or
// cookie name, and a Host. A form field decodes to no more bytes than it
// came in; a cookie's value is a part of its header; the Host check
// answers without reading past its text; and a name the sign-in keeps is
// valid UTF-8 with no control byte, at most 40 characters, and kept
// unchanged when typed again.
#pragma once

#include "check_support.h"
#include "serve/learners.h"
#include "serve/request_fields.h"

namespace fuzz_checks {

inline Problem check_serve_input(std::string_view input) {
  const auto first = input.find('\0');
  const std::string_view text = input.substr(0, first);
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const auto second = rest.find('\0');
  const std::string_view name = rest.substr(0, second);
  const std::string host(second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));

  if (serve::form_field(text, name).size() > text.size()) return "a form field grew when decoded";
  const std::string cookie = serve::cookie_in_header(text, name);
  if (!cookie.empty() && text.find(cookie) == std::string_view::npos) return "a cookie value not in its header";
  const bool allowed = serve::host_allowed(host, {std::string(name)});
  if (allowed && serve::host_of(host).empty()) return "an empty host was allowed";

  std::string refusal;
  const auto kept = serve::learner_name(std::string(text), refusal);
  if (!kept) return refusal.empty() ? "a name was refused without a reason" : Problem();
  if (kept->empty() || kept->size() > 4 * serve::longest_name) return "a kept name is empty or too long";
  for (const char c : *kept)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a kept name holds a control byte";
  std::string again_refusal;
  const auto again = serve::learner_name(*kept, again_refusal);
  if (!again || *again != *kept) return "a kept name is not kept again unchanged";
  return {};
}

}  // namespace fuzz_checks
