// A learner's resume code: the secret that lets them go on as themselves,
// from the cookie of the browser they signed in with or typed on another
// machine. Twelve letters and digits of Crockford's base 32 (60 random
// bits), shown in three groups of four; only its hash is kept.
#pragma once

#include <string>

namespace serve {

// A new code, as its twelve symbols.
std::string new_resume_code();

// The code as shown to be noted down: "K7QM-2XHD-9RTW".
std::string shown_resume_code(const std::string& code);

// The code a learner typed, as its twelve symbols: any case, blanks and
// hyphens left out, O read as 0 and I or L as 1; empty when it cannot be
// a code.
std::string typed_resume_code(const std::string& typed);

// What is kept of a code: its SHA-256, in hex. A code is random, not
// chosen by a person, so a plain hash of it is as hard to reverse as the
// code is to guess.
std::string resume_code_hash(const std::string& code);

}  // namespace serve
