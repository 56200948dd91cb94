// The xAPI export of years of records (wardround-report --xapi): every
// statement of every attempt a filter asks for, as records::XapiWriter
// writes them, oldest attempt first. Reading the records and writing their
// statements is most of the work, so several threads do it at once, each
// with a connection of its own and its own run of attempts (by id); the
// text is handed on in order, a piece at a time, so memory stays that of a
// few pieces whatever the number of records.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "records/record_store.h"

namespace records {

// Opens one more connection to the records (false, with `error`, when it
// cannot).
using StoreOpener = std::function<std::unique_ptr<RecordStore>(std::string& error)>;

struct XapiExport {
  PlayFilter filter;                          // its ids and charts are the export's own
  std::string base;                           // as XapiWriter takes it
  int threads = 1;                            // readers at once
  std::int64_t ids_per_run = 512;             // the attempts each reader takes at a time, by id
  std::size_t piece_bytes = 256 * 1024;       // about the size of each piece handed to `write`
  std::size_t held_bytes = 16 * 1024 * 1024;  // a run's text that waits for its turn, at most
};

// Hands the statements to `write` in order; false, with `error`, when the
// records could not be read or `write` returned false (the statements of
// the attempts before stay written). Each run of attempts is read in a
// read transaction of its own: an attempt is read whole as it stood, and
// the attempts begun after the export began are not in it.
bool export_xapi(const XapiExport& job, const StoreOpener& open, const std::function<bool(std::string_view)>& write,
                 std::string& error);

}  // namespace records
