// Turns the bytes a terminal sends for keystrokes into PC key codes (a
// character code, or 0 followed by a second code). Pure logic: the caller
// passes the bytes it read and the time it read them, so tests can replay
// real sequences split and joined in any way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

class KeyDecoder {
 public:
  // An Escape with nothing after it for this long is the Escape key itself.
  static constexpr std::int64_t escape_pause_ms = 50;

  // Bytes read at now_ms (any steady millisecond clock). Returns the codes
  // of the keys these bytes complete; an unfinished sequence is held.
  std::string feed(std::string_view bytes, std::int64_t now_ms);

  // Nothing more arrived up to now_ms: a held sequence whose pause has run
  // out is decided (a lone Escape, or an unfinished sequence as otherspec).
  std::string settle(std::int64_t now_ms);

  // When settle will have something to decide; none while nothing is held.
  std::optional<std::int64_t> deadline() const;

  // Forgets held bytes (after another program had the terminal).
  void reset();

 private:
  std::string decode(bool nothing_follows);

  std::string held_;
  std::int64_t last_byte_ms_ = 0;
  bool discarding_ = false;  // inside an overlong sequence, dropped up to its final byte
};

}  // namespace console
