// front_token on any text: each token is what stood after the skipped
// blanks, the rest starts right after it, every call takes at least one
// character, and the walk ends where only blanks (or a zero byte) remain.
#pragma once

#include "check_support.h"
#include "console/strings.h"

namespace fuzz_checks {

namespace token_classes {
inline bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 129 && c <= 155) || (c >= 157 && c <= 167) ||
         c == 169 || c == 170;
}
inline bool blank(unsigned char c) { return c == 9 || c == 32 || (c >= 10 && c <= 13); }
}  // namespace token_classes

inline Problem check_token(std::string_view before, const console::Token& token, std::string_view rest) {
  using namespace token_classes;
  if (token.text.empty()) return "empty token";
  if (rest.size() > before.size() || before.data() + before.size() != rest.data() + rest.size())
    return "the rest is not the end of the text";
  const std::string_view taken = before.substr(0, before.size() - rest.size());
  if (taken.size() < token.text.size() || taken.substr(taken.size() - token.text.size()) != token.text)
    return "the token is not the text before the rest";
  for (const char c : taken.substr(0, taken.size() - token.text.size()))
    if (!blank(static_cast<unsigned char>(c))) return "a skipped character is not a blank";
  const auto first = static_cast<unsigned char>(token.text.front());
  if (token.is_number != digit(first)) return "number flag disagrees with the first character";
  if (token.is_number) {
    for (const char c : token.text)
      if (!digit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '-')
        return "a number token holds " + std::to_string(static_cast<unsigned char>(c));
  } else if (letter(first)) {
    for (const char c : token.text)
      if (!letter(static_cast<unsigned char>(c)) && !digit(static_cast<unsigned char>(c)) && c != '_')
        return "a word token holds " + std::to_string(static_cast<unsigned char>(c));
  } else if (token.text.size() != 1) {
    return "a punctuation token longer than one character";
  }
  return {};
}

inline Problem check_front_token(std::string_view input) {
  std::string_view text = input;
  for (std::size_t calls = 0; auto token = console::front_token(text); ++calls) {
    if (calls > input.size()) return "front_token does not advance";
    if (Problem problem = check_token(text, token->first, token->second); !problem.empty()) return problem;
    text = token->second;
  }
  for (const char c : text) {
    if (c == '\0') break;
    if (!token_classes::blank(static_cast<unsigned char>(c))) return "front_token gave up before the end";
  }
  return {};
}

}  // namespace fuzz_checks
