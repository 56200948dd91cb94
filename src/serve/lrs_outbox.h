// Sends each part's xAPI statements to a learning record store (--lrs),
// on a thread of its own. When a part ends the server notes it; the thread
// reads the part's record, keeps its statements as one batch in the
// records database's outbox, and posts the batches that are due to the
// store's statements resource (xAPI 1.0.3: POST, the version header, HTTP
// Basic authentication). A batch the store did not take (no answer, 429, a
// server error) is tried again later and later (2 s doubling to 5 minutes),
// across restarts too; one it refuses (any other 4xx) is kept, logged and
// not sent again. A 409 (a statement id the store has) is answered by
// sending the batch's statements one at a time: each id the store has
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
  LrsOutbox(LrsConfig config, std::string records);
  ~LrsOutbox();
  LrsOutbox(const LrsOutbox&) = delete;
  LrsOutbox& operator=(const LrsOutbox&) = delete;

  // Any thread; returns at once. The part's statements are sent soon.
  void part_ended(const EndedPart& part);

 private:
  void run();
  // Keeps the batches of the parts noted (and, at the first round, of the
  // parts that ended in the last day), then (`sending`) sends those due.
  void round(bool first, bool sending);
  bool queue(records::RecordStore& store, const EndedPart& part, std::int64_t now);
  records::LrsState send(const records::LrsBatch& batch, std::string& why);

  LrsConfig config_;
  std::string records_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<EndedPart> noted_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace serve
