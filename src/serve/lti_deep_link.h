// Deep Linking 2.0: a teacher adding wardround to a course picks a case
// part from the catalogue inside the platform, and the tool answers with
// an LtiDeepLinkingResponse it signs, holding one resource link whose
// custom parameters name the set, the case and the part.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "serve/case_check.h"
#include "serve/lti_keys.h"
#include "serve/lti_launch.h"

namespace serve {

// A part a teacher can pick: its set and its place in the set's catalogue.
struct PickedPart {
  std::string set;
  CataloguePart part;
};

// The claims of the response for `picked`, to the platform of `request`,
// issued at `now`.
nlohmann::json deep_link_claims(const LtiLaunch& request, const PickedPart& picked, const std::string& tool_url,
                                std::int64_t now);

// The page the teacher picks on: one form per part, each posting its own
// signed response to the platform's return address, so the pick needs no
// state kept here and no script. Nothing, with why, when signing fails.
std::optional<std::string> pick_page(const LtiLaunch& request,
                                     const std::map<std::string, std::vector<CataloguePart>>& catalogue,
                                     const std::string& tool_url, const ToolKeys& keys, std::int64_t now,
                                     std::string& error);

}  // namespace serve
