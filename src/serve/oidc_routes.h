// The sign-in with the school's accounts (OpenID Connect), under /oidc/:
// /oidc/start sends the learner to the provider, /oidc/callback takes them
// back, checks who they are and starts their session.
#pragma once

#include <string>

#include "serve/routes.h"

namespace serve {

bool is_oidc_path(const std::string& path);

// The part of the sign-in page that offers "Sign in with <provider>",
// keeping the case set a link named (empty: none).
std::string oidc_sign_in_part(const std::string& provider_name, const std::string& case_set);

// Answers a request for an /oidc/ path after its work on the work pool.
// `client` is the key its address is counted under: a start counts as a
// sign-in.
void answer_oidc(const Request& request, ServerContext& context, const std::string& client, const Reply& reply);

}  // namespace serve
