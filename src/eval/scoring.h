// Scoring: the sum of the score facts for the orders, out of 100, and never
// below 0.
#pragma once

#include "console/session.h"

namespace eval {

// Sums the score facts into total_score (a sum below 0 becoming 0) and
// charts the score line; false only when the chart has no position fact.
bool score_part(console::Session& s);

}  // namespace eval
