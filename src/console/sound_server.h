// Tones through the desktop's sound server: PulseAudio, or PipeWire's
// PulseAudio interface, by libpulse-simple in the module wardround-pulse.so,
// loaded at the first tone (a program that plays none, such as one served
// to a browser, never maps the sound libraries). Where no server can be
// reached (over SSH, in CI) or the module is missing it stays silent, and
// says so once by failing.
#pragma once

namespace console {

struct ToneModule;

class SoundServer {
 public:
  SoundServer() = default;
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Queues a sine tone and returns without waiting for it to sound: the
  // caller times the tone, and the next one follows it without a gap. The
  // server is reached at the first tone; false when it cannot be, then
  // and for every later tone.
  bool play(int frequency, int milliseconds);
  // Waits until every queued tone has sounded.
  void drain();

 private:
  bool connect();

  const ToneModule* module_ = nullptr;
  void* stream_ = nullptr;
  bool unreachable_ = false;
  long long queued_until_ms_ = 0;  // when what was queued has sounded, on the steady clock
};

}  // namespace console
