// The tool's pages for the learning platforms (LTI 1.3), all under /lti/:
// the login a platform starts, the launch it posts back, the tool's keys,
// the page a learner plays on inside the platform's frame, and the
// registration page for the platform's administrator.
#pragma once

#include <string>

#include "serve/routes.h"

namespace serve {

bool is_lti_path(const std::string& path);

// Answers a request for an /lti/ path, now or (login, launch) after its
// work on the work pool.
// `client` is the key its address is counted under: a login counts as a
// sign-in.
void answer_lti(const Request& request, ServerContext& context, const std::string& client, const Reply& reply);

}  // namespace serve
