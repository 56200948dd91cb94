#include "records/xapi_export.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "records/xapi.h"

namespace records {

namespace {

// The text of one run of attempts: pieces written and not yet handed on.
struct Run {
  std::deque<std::string> pieces;
  std::size_t bytes = 0;
  bool done = false;
};

// The runs between the one being handed on (`head`) and the last one taken,
// in a ring: a reader takes a run only when its place is free, so at most
// `runs_.size()` runs' text is held at once.
class Relay {
 public:
  Relay(const XapiExport& job, std::int64_t first_id, std::int64_t last_id)
      : job_(job),
        first_id_(first_id),
        run_count_(last_id < first_id ? 0 : (last_id - first_id) / job.ids_per_run + 1),
        last_id_(last_id),
        runs_(static_cast<std::size_t>(job.threads) + 2) {}

  // One reader, with its own store, until every run is taken or the export
  // failed.
  void read(RecordStore& store) {
    XapiWriter writer(job_.base);
    std::string text;
    for (std::int64_t run; take(run);) {
      PlayFilter filter = job_.filter;
      filter.charts = false;
      filter.ids_from = first_id_ + run * job_.ids_per_run;
      filter.ids_before = std::min(*filter.ids_from + job_.ids_per_run, last_id_ + 1);
      std::string error;
      const bool read = store.each_play_in_place(
          filter,
          [&](const Play& play) {
            writer.append_statements(play, text);
            if (text.size() >= job_.piece_bytes) hand_on(run, text);
          },
          error);
      if (!read) {
        fail(error);
        return;
      }
      hand_on(run, text);
      finish(run);
    }
  }

  // Hands every run's text to `write`, in order, as it comes; false when
  // the export failed.
  bool write_all(const std::function<bool(std::string_view)>& write) {
    for (std::int64_t head = 0; head < run_count_;) {
      std::unique_lock lock(mutex_);
      Run& run = at(head);
      changed_.wait(lock, [&] { return failed_ || !run.pieces.empty() || run.done; });
      if (failed_) return false;
      if (run.pieces.empty()) {
        run = Run{};
        head_ = ++head;
        changed_.notify_all();
        continue;
      }
      std::string piece = std::move(run.pieces.front());
      run.pieces.pop_front();
      run.bytes -= piece.size();
      changed_.notify_all();
      lock.unlock();
      if (!write(piece)) {
        fail("the statements could not be written");
        return false;
      }
    }
    return true;
  }

  void fail(const std::string& why) {
    const std::lock_guard lock(mutex_);
    if (!failed_) error_ = why;
    failed_ = true;
    changed_.notify_all();
  }

  const std::string& error() const { return error_; }

 private:
  Run& at(std::int64_t run) { return runs_[static_cast<std::size_t>(run) % runs_.size()]; }

  bool take(std::int64_t& run) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return failed_ || next_ >= run_count_ || next_ < head_ + static_cast<std::int64_t>(runs_.size());
    });
    if (failed_ || next_ >= run_count_) return false;
    run = next_++;
    return true;
  }

  // Moves `text` into the run's pieces, once the run holds less than its
  // share (the head's is handed on meanwhile; a later one waits its turn).
  void hand_on(std::int64_t run, std::string& text) {
    if (text.empty()) return;
    std::unique_lock lock(mutex_);
    Run& held = at(run);
    changed_.wait(lock, [&] { return failed_ || held.bytes < job_.held_bytes; });
    if (!failed_) {
      held.bytes += text.size();
      held.pieces.push_back(std::move(text));
      changed_.notify_all();
    }
    text = std::string();
    text.reserve(job_.piece_bytes + job_.piece_bytes / 4);
  }

  void finish(std::int64_t run) {
    const std::lock_guard lock(mutex_);
    at(run).done = true;
    changed_.notify_all();
  }

  const XapiExport& job_;
  const std::int64_t first_id_, run_count_, last_id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Run> runs_;
  std::int64_t next_ = 0, head_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

bool export_xapi(const XapiExport& job, const StoreOpener& open, const std::function<bool(std::string_view)>& write,
                 std::string& error) {
  if (job.threads < 1 || job.ids_per_run < 1) {
    error = "an export needs at least one reader and one attempt a run";
    return false;
  }
  // Every reader's connection first: one that cannot be had fails the
  // export before anything is written.
  std::vector<std::unique_ptr<RecordStore>> stores;
  for (int i = 0; i < job.threads; ++i) {
    auto store = open(error);
    if (!store) return false;
    stores.push_back(std::move(store));
  }
  const auto span = stores.front()->play_id_span(error);
  if (!span) return false;
  Relay relay(job, span->first, span->second);
  std::vector<std::thread> readers;
  for (auto& store : stores) readers.emplace_back([&relay, &store] { relay.read(*store); });
  const bool written = relay.write_all(write);
  for (auto& reader : readers) reader.join();
  if (!written) error = relay.error();
  return written;
}

}  // namespace records
