// The server as an LTI 1.3 tool: the platforms it is registered with, its
// own keys, the platforms' keys, and the work pool on which the blocking
// steps of a login and a launch run (the records database, the platforms'
// endpoints), so the I/O thread never waits for them.
#pragma once

#include <boost/asio/io_context.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "serve/case_check.h"
#include "serve/jwks_cache.h"
#include "serve/lti_config.h"
#include "serve/lti_course.h"
#include "serve/lti_keys.h"
#include "serve/lti_tokens.h"
#include "serve/work_pool.h"

namespace serve {

class LtiTool {
 public:
  LtiTool(boost::asio::io_context& io, LtiConfig config, ToolKeys keys, std::string records)
      : config_(std::move(config)), keys_(std::move(keys)), records_(std::move(records)), work_(io, 2, 64) {}

  const LtiConfig& config() const { return config_; }
  const ToolKeys& keys() const { return keys_; }
  const std::string& records() const { return records_; }
  // The parts of each case set, by its name, as the checker read them at
  // start: what a teacher picks from (Deep Linking).
  const std::map<std::string, std::vector<CataloguePart>>& catalogue() const { return catalogue_; }
  void set_catalogue(std::map<std::string, std::vector<CataloguePart>> parts) { catalogue_ = std::move(parts); }
  // The platforms' service tokens for the pages' work (the roster).
  PlatformTokens& tokens() { return tokens_; }

  // Runs `work` with the records database (null, with `error`, when it
  // cannot be opened) and the platforms' keys on the work pool; `done` gets
  // its result on the I/O thread. False when too much work waits.
  template <typename Result>
  bool with_records(std::function<Result(records::RecordStore*, JwksCache&, const std::string& error)> work,
                    std::function<void(Result)> done) {
    return work_.run<Result>(
        [this, work = std::move(work)] {
          std::string error;
          const auto store = records::open_record_store(records_, error, limits_);
          return work(store.get(), jwks_, error);
        },
        std::move(done));
  }

 private:
  LtiConfig config_;
  ToolKeys keys_;
  std::string records_;
  records::TimeLimits limits_{5, 5};
  JwksCache jwks_;
  std::map<std::string, std::vector<CataloguePart>> catalogue_;
  PlatformTokens tokens_{keys_};
  WorkPool work_;  // last: its threads end before what they use goes
};

}  // namespace serve
