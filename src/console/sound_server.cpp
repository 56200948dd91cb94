#include "console/sound_server.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "base/loadable_module.h"
#include "console/tone_module.h"

namespace console {

namespace {

constexpr int sample_rate = 48000;
constexpr double loudness = 0.3;                         // of full scale: a signal, not an alarm
constexpr std::size_t ramp_samples = sample_rate / 500;  // 2 ms in and out: no click at either end
// A stream that has run dry starts again by skipping its first
// milliseconds; this much silence before a tone is skipped instead.
constexpr int lead_in_ms = 30;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t samples_of(int milliseconds) {
  return static_cast<std::size_t>(static_cast<long long>(sample_rate) * milliseconds / 1000);
}

// The tone after `silence` samples of silence.
std::vector<std::int16_t> sine_samples(std::size_t silence, int frequency, int milliseconds) {
  const std::size_t count = samples_of(milliseconds);
  std::vector<std::int16_t> samples(silence + count);
  const double step = 2 * std::numbers::pi * frequency / sample_rate;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t edge = std::min(i, count - 1 - i);
    const double ramp = edge < ramp_samples ? static_cast<double>(edge) / ramp_samples : 1.0;
    samples[silence + i] =
        static_cast<std::int16_t>(std::lround(32767 * loudness * ramp * std::sin(step * static_cast<double>(i))));
  }
  return samples;
}

}  // namespace

SoundServer::~SoundServer() {
  if (stream_) module_->close(stream_);
}

bool SoundServer::connect() {
  if (stream_) return true;
  if (unreachable_) return false;
  if (!module_) {
    std::string error;
    using Entry = const ToneModule* (*)();
    const auto entry = reinterpret_cast<Entry>(base::module_symbol(tone_module_file, tone_module_symbol, error));
    module_ = entry ? entry() : nullptr;
  }
  // Room for seconds of tones, and playback that starts with the first
  // 10 ms of a tone instead of waiting for the buffer to fill.
  if (module_) stream_ = module_->open(sample_rate, sample_rate * 2 * 4, sample_rate * 2 / 100);
  unreachable_ = stream_ == nullptr;
  return stream_ != nullptr;
}

bool SoundServer::play(int frequency, int milliseconds) {
  if (!connect()) return false;
  const std::int64_t now = now_ms();
  const bool dry = now >= queued_until_ms_;
  const std::vector<std::int16_t> samples = sine_samples(dry ? samples_of(lead_in_ms) : 0, frequency, milliseconds);
  queued_until_ms_ = (dry ? now + lead_in_ms : queued_until_ms_) + milliseconds;
  if (module_->write(stream_, samples.data(), samples.size())) return true;
  // The server went away: silence from now on.
  module_->close(stream_);
  stream_ = nullptr;
  unreachable_ = true;
  return false;
}

void SoundServer::drain() {
  if (stream_) module_->drain(stream_);
}

}  // namespace console
