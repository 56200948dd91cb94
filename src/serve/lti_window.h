// A learner's way out of the platform's frame when their browser keeps no
// cookie for the tool there (Safari, or any browser set to block
// third-party cookies): the launch's page checks that its session cookie
// came back, and when it did not it offers to open the play in a window of
// the tool's own, carrying a one-time token that the window's request
// exchanges for a first-party session cookie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/record_store.h"

namespace serve {

// How long a window token can be used after its launch: long enough to
// read the page and press its button, short enough that a token copied
// from the page is soon worth nothing.
constexpr std::int64_t lti_window_token_seconds = 120;

// Makes and keeps (by its hash) the window token of a learner's launch
// into `case_set`, opening `part` (none: the catalogue); the token, or
// empty with `error` set.
std::string keep_window_token(records::RecordStore& store, const std::string& learner, const std::string& case_set,
                              const std::optional<std::pair<int, int>>& part, std::int64_t now, std::string& error);

// Takes a window token, once: what its launch opened, or nothing with
// `refusal` (the token unknown, used or expired) or `error` (the database
// failed) set.
std::optional<records::LtiWindowToken> take_window_token(records::RecordStore& store, const std::string& token,
                                                         std::int64_t now, std::string& refusal, std::string& error);

// The page a learner's launch answers with inside the frame: it goes on to
// the play when its cookie came back, else shows the button that opens
// the play in a new window with `token`.
std::string opening_page(const std::string& token);

}  // namespace serve
