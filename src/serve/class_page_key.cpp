#include "serve/class_page_key.h"

#include "serve/options.h"

namespace serve {

std::string class_key_text(const records::ClassKey& key) {
  return std::to_string(key.case_no) + "." + std::to_string(key.part_no) + "." + key.case_set + "." + key.learner;
}

std::optional<records::ClassKey> class_key_of(const std::string& text) {
  if (text.size() > longest_class_key) return std::nullopt;
  records::ClassKey key;
  std::size_t from = 0;
  auto number = [&](int& value) {
    const std::size_t dot = text.find('.', from);
    if (dot == std::string::npos || dot == from || dot - from > 4 || text.find_first_not_of("0123456789", from) < dot)
      return false;
    value = std::stoi(text.substr(from, dot - from));
    from = dot + 1;
    return true;
  };
  if (!number(key.case_no) || !number(key.part_no)) return std::nullopt;
  const std::size_t dot = text.find('.', from);
  if (dot == std::string::npos) return std::nullopt;
  key.case_set = text.substr(from, dot - from);
  if (!key.case_set.empty() && !case_set_name_valid(key.case_set)) return std::nullopt;
  key.learner = text.substr(dot + 1);
  return key;
}

}  // namespace serve
