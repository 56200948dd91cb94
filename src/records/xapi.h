// Attempts as xAPI statements, for a learning record store or an LMS that
// reads xAPI: who, what they did in which part, and the result. Each
// statement's JSON text is written directly, so an export of years of
// records goes at the speed of its reading.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/name_based_uuids.h"
#include "records/play_record.h"

namespace records {

class XapiWriter {
 public:
  // The parts' IRIs are `base` + "/cases/<case>/parts/<part>" (a part of a
  // named set: `base` + "/sets/<set>/cases/..."), the learner an account
  // of `base`.
  explicit XapiWriter(std::string base);

  // Appends every statement of one attempt to `out`, one JSON object a
  // line, in order: "initialized" when it started, "responded" for each
  // order the learner gave (the order an activity of the part), then
  // "completed" with the result when it was scored, or "terminated" when
  // it ended otherwise. Verbs from ADL's vocabulary. Each statement's id is
  // a name-based UUID of the attempt and the event (an order's by the
  // order), the same at every export and the same as the attempt is played
  // as when it is over; the attempt is the statement's context.registration.
  void append_statements(const Play& play, std::string& out);

 private:
  void append_statement(std::string_view event, std::string_view verb, const std::string& object,
                        const std::string& timestamp, const std::string* result, std::string& out);
  // A statement up to its id, and after its object (and result).
  void append_head(std::string_view event, std::string& out);
  static void append_tail(std::string_view timestamp, std::string_view verb, std::string& out);

  std::string base_;
  std::array<std::uint8_t, 16> space_{};
  std::string space_text_;
  NameBasedUuids uuids_;
  // What every statement of the attempt being written shares, as text.
  std::string registration_, head_, part_iri_, part_, order_id_, name_, event_, result_;
  // The orders of the attempt written so far, as the paths of their ids.
  std::vector<std::string> given_paths_;
};

// The statements of one attempt as JSON values (the same text, read
// back), for a sender that batches a few of them.
std::vector<nlohmann::json> xapi_statements(const Play& play, const std::string& base);

// "PT1H2M3S" for the time between two ISO 8601 UTC times; nothing when
// either cannot be read or the end is before the start.
std::optional<std::string> iso_duration(const std::string& start, const std::string& end);

}  // namespace records
