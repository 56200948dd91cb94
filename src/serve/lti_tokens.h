// Bearer tokens for a platform's services (LTI Advantage): fetched with
// the tool's signed assertion (client credentials, RFC 7523) for one
// scope, and kept until shortly before they expire. Blocking: the work
// pool's or the score outbox's threads only; safe from several at once.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "serve/lti_config.h"
#include "serve/lti_keys.h"

namespace serve {

class PlatformTokens {
 public:
  explicit PlatformTokens(const ToolKeys& keys) : keys_(keys) {}

  // A token of `platform` for `scope`; empty, with why, when it gave none.
  std::string token(const LtiPlatform& platform, const std::string& scope, std::string& error);
  // Forgets the token of `scope` (the platform said it is no longer good).
  void forget(const LtiPlatform& platform, const std::string& scope);

 private:
  const ToolKeys& keys_;
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> tokens_;
};

}  // namespace serve
