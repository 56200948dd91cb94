// Outside text made safe for the log: controls shown as '?', at most 200
// bytes, so a peer cannot forge log lines or flood the log.
#pragma once

#include <string>

namespace serve {

inline std::string loggable(const std::string& text) {
  std::string shown = text.substr(0, 200);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

}  // namespace serve
