#include "serve/lti_deep_link.h"

#include "serve/random_token.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

using nlohmann::json;

// Long enough for a teacher to choose; the platform checks it on return.
constexpr std::int64_t response_lifetime = 600;

std::string title_of(const PickedPart& picked) {
  return picked.part.case_title + ", part " + std::to_string(picked.part.part_no);
}

}  // namespace

json deep_link_claims(const LtiLaunch& request, const PickedPart& picked, const std::string& tool_url,
                      std::int64_t now) {
  const json item = {{"type", "ltiResourceLink"},
                     {"title", title_of(picked)},
                     {"url", tool_url + "/lti/launch"},
                     {"custom",
                      {{"set", picked.set},
                       {"case", std::to_string(picked.part.case_no)},
                       {"part", std::to_string(picked.part.part_no)}}},
                     // A gradebook column for the part's scores (out of 100).
                     {"lineItem", {{"scoreMaximum", 100}, {"label", title_of(picked)}}}};
  json claims = {{"iss", request.client_id},
                 {"aud", request.issuer},
                 {"iat", now},
                 {"exp", now + response_lifetime},
                 {"nonce", random_token(16)},
                 {lti_claim + "message_type", "LtiDeepLinkingResponse"},
                 {lti_claim + "version", "1.3.0"},
                 {lti_claim + "deployment_id", request.deployment_id},
                 {deep_linking_claim + "content_items", json::array({item})}};
  if (request.deep_linking && !request.deep_linking->data.is_null())
    claims[deep_linking_claim + "data"] = request.deep_linking->data;
  return claims;
}

std::optional<std::string> pick_page(const LtiLaunch& request,
                                     const std::map<std::string, std::vector<CataloguePart>>& catalogue,
                                     const std::string& tool_url, const ToolKeys& keys, std::int64_t now,
                                     std::string& error) {
  const std::string action = request.deep_linking ? request.deep_linking->return_url : std::string();
  std::string body = "<main><h1>Add a case to the course</h1><p>Choose the part your learners play:</p>";
  for (const auto& [set, parts] : catalogue) {
    if (catalogue.size() > 1) body += "<h2>" + html_escaped(set) + "</h2>";
    body += "<ul class=\"parts\">";
    for (const CataloguePart& part : parts) {
      const PickedPart picked{set, part};
      const auto token = keys.sign(deep_link_claims(request, picked, tool_url, now));
      if (!token) {
        error = "the tool's key could not sign the answer";
        return std::nullopt;
      }
      body += "<li><form method=\"post\" action=\"" + html_escaped(action) +
              "\"><input type=\"hidden\" name=\"JWT\" value=\"" + html_escaped(*token) +
              "\"><button type=\"submit\" data-set=\"" + html_escaped(set) + "\" data-case=\"" +
              std::to_string(part.case_no) + "\" data-part=\"" + std::to_string(part.part_no) + "\">" +
              html_escaped(title_of(picked)) + "</button></form></li>";
    }
    body += "</ul>";
  }
  if (catalogue.empty()) body += "<p>This server has no case parts to offer.</p>";
  body += "</main>";
  return html_page("wardround: add a case", body);
}

}  // namespace serve
