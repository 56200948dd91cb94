// The browser connection a session shows its terminal to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace serve {

class Viewer {
 public:
  virtual ~Viewer() = default;
  // Terminal output, as the program wrote it.
  virtual void send_output(std::string_view bytes) = 0;
  // A message for the page: its kind (serve/page_messages.h) and text.
  virtual void send_message(char kind, std::string text) = 0;
  // The session is over: tells the page why, then closes.
  virtual void end(const std::string& reason) = 0;
  // Output given to it and not yet sent on to the browser, in bytes.
  virtual std::size_t waiting() const = 0;
};

}  // namespace serve
