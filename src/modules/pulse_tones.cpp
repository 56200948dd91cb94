// wardround-pulse.so: tones through PulseAudio, or PipeWire's PulseAudio
// interface, by libpulse-simple (console/sound_server.cpp makes the
// samples and keeps the time).
#include <pulse/simple.h>

#include "console/tone_module.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void* open_stream(int sample_rate, std::uint32_t target_bytes, std::uint32_t start_bytes) {
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(sample_rate), 1};
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  buffer.tlength = target_bytes;
  buffer.prebuf = start_bytes;
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  return pa_simple_new(nullptr, "wardround", PA_STREAM_PLAYBACK, nullptr, "tones", &format, nullptr, &buffer, &error);
}

bool write_samples(void* stream, const std::int16_t* samples, std::size_t count) {
  int error = 0;
  return pa_simple_write(static_cast<pa_simple*>(stream), samples, count * sizeof *samples, &error) == 0;
}

void drain_stream(void* stream) {
  int error = 0;
  pa_simple_drain(static_cast<pa_simple*>(stream), &error);
}

void close_stream(void* stream) { pa_simple_free(static_cast<pa_simple*>(stream)); }

constexpr console::ToneModule module{open_stream, write_samples, drain_stream, close_stream};

}  // namespace

// What console/sound_server.cpp looks up.
MODULE_EXPORT const char* wardround_module_version();
MODULE_EXPORT const console::ToneModule* wardround_tone_module();

MODULE_EXPORT const char* wardround_module_version() { return WARDROUND_VERSION; }

MODULE_EXPORT const console::ToneModule* wardround_tone_module() { return &module; }
