// Sends the xAPI statements of the parts played to a learning record store
// (--lrs), as they happen, on a thread of its own. Each time a learner's
// part has news (it started, an order was given, it was scored, it ended)
// the thread reads the part's record and queues, in the records database,
// each of its statements not queued before (by id: the statements of the
// teacher's download, so a statement is the same however often it is
// made); then it posts each attempt's waiting statements, in the order
// queued, to the store's statements resource (xAPI 1.0.3: POST, the
// version header, HTTP Basic authentication). Statements the store did not
// take (no answer, 429, a server error) are tried again later and later (2
// s doubling to 5 minutes), across restarts too, and an attempt's later
// statements wait behind them; ones it refuses (any other 4xx) are kept,
// logged and not sent again. A 409 (a statement id the store has) is
// answered by sending the statements one at a time: each id the store has
// already counts as taken, so a statement is never stored twice.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/record_store.h"
#include "serve/class_feed.h"
#include "serve/options.h"
#include "serve/web_address.h"

namespace serve {

struct LrsConfig {
  WebAddress statements;      // the endpoint's statements resource
  std::string authorization;  // "Basic ..."; never logged
};

// --lrs and --lrs-credentials read and checked: an https:// endpoint (or
// http:// on this machine), and a file of USER:PASSWORD that only its owner
// may read. Nothing, with `error`, otherwise.
std::optional<LrsConfig> read_lrs_config(const Options& options, std::string& error);

// How a try went, from the store's answer: taken, to try again, or refused.
enum class LrsAnswer { taken, conflict, again, refused };
LrsAnswer lrs_answer_of(int status);

class LrsOutbox {
 public:
  // Parts with news waiting for the thread, at most (more are caught up
  // with their next news, or at the next start).
  static constexpr std::size_t most_noted = 10000;
  // Statements posted at once, at most.
  static constexpr std::int64_t most_in_a_post = 200;

  LrsOutbox(LrsConfig config, std::string records);
  ~LrsOutbox();
  LrsOutbox(const LrsOutbox&) = delete;
  LrsOutbox& operator=(const LrsOutbox&) = delete;

  // Any thread; returns at once. The part's new statements are sent soon.
  void part_news(const PartNews& part);

  // For /metrics: statements waiting (at the last round; -1 before one),
  // and statements the store took and refused since the start.
  struct Counts {
    std::int64_t waiting = -1;
    std::uint64_t sent = 0, refused = 0;
  };
  Counts counts() const;

 private:
  void run();
  // Queues the new statements of the parts noted (and, at the first round,
  // of the parts that started in the last day), then (`sending`) sends
  // those due.
  void round(bool first, bool sending);
  bool queue(records::RecordStore& store, const records::Play& play, std::int64_t now, bool catching_up);
  bool queue_news(records::RecordStore& store, const PartNews& part, std::int64_t now);
  // Posts an attempt's statements claimed for a try; false when the store
  // gave no answer (it is not tried again this round).
  bool send_attempt(records::RecordStore& store, const std::string& attempt);
  records::LrsState send(const std::vector<records::LrsStatement>& statements, std::string& why);

  LrsConfig config_;
  std::string records_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<PartNews> noted_;
  Counts counts_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace serve
