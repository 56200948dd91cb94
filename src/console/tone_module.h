// What the tone module wardround-pulse.so offers (modules/pulse_tones.cpp):
// a playback stream of 16-bit mono samples on the desktop's sound server.
// The console loads it at the first tone played through a sound server.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

struct ToneModule {
  // A stream, or nullptr when no sound server answers. `target_bytes`:
  // how much it buffers; `start_bytes`: how much before it starts to play.
  void* (*open)(int sample_rate, std::uint32_t target_bytes, std::uint32_t start_bytes);
  // False when the server went away.
  bool (*write)(void* stream, const std::int16_t* samples, std::size_t count);
  // Waits until everything written has sounded.
  void (*drain)(void* stream);
  void (*close)(void* stream);
};

// The module's one entry: extern "C" const ToneModule* wardround_tone_module().
inline constexpr const char* tone_module_file = "wardround-pulse.so";
inline constexpr const char* tone_module_symbol = "wardround_tone_module";

}  // namespace console
