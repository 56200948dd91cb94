#include "serve/lti_window.h"

#include "serve/random_token.h"
#include "serve/resume_code.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

std::string token_hash(const std::string& token) { return resume_code_hash("lti window\n" + token); }

}  // namespace

std::string keep_window_token(records::RecordStore& store, const std::string& learner, const std::string& case_set,
                              const std::optional<std::pair<int, int>>& part, std::int64_t now, std::string& error) {
  std::string token = random_token(32);
  const records::LtiWindowToken kept{token_hash(token),        learner, case_set, part ? part->first : -1,
                                     part ? part->second : -1, now};
  if (!store.keep_lti_window_token(kept, now - lti_window_token_seconds, error)) return {};
  return token;
}

std::optional<records::LtiWindowToken> take_window_token(records::RecordStore& store, const std::string& token,
                                                         std::int64_t now, std::string& refusal, std::string& error) {
  auto taken = store.take_lti_window_token(token_hash(token), error);
  if (!error.empty()) return std::nullopt;
  if (!taken) {
    refusal = "this way into a new window was used already or is not known";
    return std::nullopt;
  }
  if (taken->created_at < now - lti_window_token_seconds) {
    refusal = "this way into a new window has expired";
    return std::nullopt;
  }
  return taken;
}

std::string opening_page(const std::string& token) {
  return html_page(
      "wardround: opening",
      "<main class=\"box\" id=\"opening\"><h1>wardround</h1><p id=\"opening-status\" role=\"status\">Opening the "
      "case...</p><div id=\"window\" hidden><p>Your browser keeps no cookie for wardround inside the course's page, "
      "so the case opens in a window of its own.</p>"
      "<form method=\"post\" action=\"/lti/window\" target=\"_blank\" id=\"window-form\">"
      "<input type=\"hidden\" name=\"token\" value=\"" +
          html_escaped(token) +
          "\"><button type=\"submit\" id=\"open-window\">Open wardround in a new window</button></form>"
          "<p>The button works for two minutes; after that, open wardround from the course again.</p></div></main>",
      "/assets/lti_frame.js");
}

}  // namespace serve
