// The server as a client of the school's OpenID provider: its settings,
// the provider's endpoints (from its discovery document, kept for an hour)
// and keys, and the work pool on which the blocking steps of a sign-in run
// (the records database, the provider's endpoints), so the I/O thread
// never waits for them.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "records/record_store.h"
#include "serve/jwks_cache.h"
#include "serve/oidc_settings.h"
#include "serve/oidc_token.h"
#include "serve/work_pool.h"

namespace serve {

class OidcProvider {
 public:
  OidcProvider(boost::asio::io_context& io, OidcSettings settings, std::string records)
      : settings_(std::move(settings)), records_(std::move(records)), work_(io, 2, 64) {}

  const OidcSettings& settings() const { return settings_; }

  // Runs `work` with the records database (null, with `error`, when it
  // cannot be opened) on the work pool; `done` gets its result on the I/O
  // thread. False when too much work waits.
  template <typename Result>
  bool with_records(std::function<Result(records::RecordStore*, const std::string& error)> work,
                    std::function<void(Result)> done) {
    return work_.run<Result>(
        [this, work = std::move(work)] {
          std::string error;
          const auto store = records::open_record_store(records_, error, limits_);
          return work(store.get(), error);
        },
        std::move(done));
  }

  // The rest block on the provider: the work pool's threads only.

  // The provider's endpoints, from its discovery document.
  std::optional<OidcEndpoints> endpoints(std::string& error);
  // The ID token the token endpoint gives for `code`, sent with the PKCE
  // `verifier` and the client's secret.
  std::optional<std::string> redeem(const OidcEndpoints& endpoints, const std::string& code,
                                    const std::string& verifier, const std::string& redirect_uri, std::string& error);
  // The learner an ID token names, once its signature (the provider's key,
  // fetched again for a kid not seen before) and claims are checked.
  std::optional<OidcIdentity> verify(const OidcEndpoints& endpoints, const std::string& id_token,
                                     const std::string& nonce, std::int64_t now, std::string& refusal);

 private:
  using Clock = std::chrono::steady_clock;

  OidcSettings settings_;
  std::string records_;
  records::TimeLimits limits_{5, 5};
  std::mutex mutex_;  // over the endpoints, held across their fetch
  std::optional<OidcEndpoints> endpoints_;
  Clock::time_point fetched_{};
  JwksCache keys_;
  WorkPool work_;  // last: its threads end before what they use goes
};

}  // namespace serve
