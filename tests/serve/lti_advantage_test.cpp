// The LTI Advantage services' own rules: which platform answers end a
// score's tries, the roster's next page, who is a course's teacher, the
// deep linking request and the response the tool signs, and the
// catalogue read from the checker's report. (Each runs against a real
// platform in lti_course.test.js.)
#include <gtest/gtest.h>

#include <regex>

#include "serve/case_check.h"
#include "serve/jwt.h"
#include "serve/lti_config.h"
#include "serve/lti_course.h"
#include "serve/lti_deep_link.h"
#include "serve/lti_keys.h"
#include "serve/lti_launch.h"
#include "serve/score_outbox.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using nlohmann::json;

TEST(ScoreFates, OnlyALastingRefusalEndsTheTries) {
  using serve::ScoreFate;
  const std::vector<std::pair<int, ScoreFate>> cases = {
      {200, ScoreFate::sent},    {204, ScoreFate::sent},    {400, ScoreFate::refused}, {403, ScoreFate::refused},
      {404, ScoreFate::refused}, {422, ScoreFate::refused}, {401, ScoreFate::again},   {429, ScoreFate::again},
      {500, ScoreFate::again},   {503, ScoreFate::again},   {302, ScoreFate::again},
  };
  for (const auto& [status, fate] : cases) EXPECT_EQ(serve::score_fate(status), fate) << status;
}

TEST(RosterPages, TheNextPageIsTheLinkMarkedNext) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<https://lms/m?p=2>; rel=\"next\"", "https://lms/m?p=2"},
      {"<https://lms/m?p=1>; rel=\"prev\", <https://lms/m?p=3>; rel=\"next\"", "https://lms/m?p=3"},
      {"<https://lms/m?p=3>;rel=next", "https://lms/m?p=3"},
      {"<https://lms/m?p=3>; REL=\"Next\"", "https://lms/m?p=3"},
      {"<https://lms/m?p=9>; rel=\"last\"", ""},
      {"<https://lms/m?p=2; rel=\"next\"", ""},
      {"", ""},
  };
  for (const auto& [header, next] : cases) EXPECT_EQ(serve::next_link(header), next) << header;
}

TEST(CourseRoles, InstructorsAndAdministratorsTeachButALearnerNever) {
  const std::string lis = "http://purl.imsglobal.org/vocab/lis/v2/";
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{lis + "membership#Instructor"}, true},
      {{"Instructor"}, true},
      {{lis + "membership/Instructor#TeachingAssistant"}, true},
      {{lis + "institution/person#Administrator"}, true},
      {{lis + "system/person#Administrator"}, true},
      {{lis + "membership#Administrator"}, true},
      {{lis + "membership#Learner"}, false},
      {{lis + "membership#Learner", lis + "institution/person#Administrator"}, false},
      {{lis + "membership#Instructor", "Learner"}, false},
      {{lis + "membership/Learner#NonCreditLearner", lis + "membership#Instructor"}, false},
      {{lis + "institution/person#Instructor"}, false},
      {{lis + "membership#Mentor"}, false},
      {{}, false},
  };
  for (const auto& [roles, teaches] : cases) {
    serve::LtiLaunch launch;
    launch.roles = roles;
    EXPECT_EQ(launch.teaches(), teaches) << (roles.empty() ? "none" : roles.front());
  }
}

json config_json() {
  return {{"tool_url", "https://class.example.org"},
          {"platforms",
           {{{"issuer", "https://lms.example.org"},
             {"client_id", "c1"},
             {"deployment_ids", {"d1"}},
             {"auth_login_url", "https://lms.example.org/auth"},
             {"jwks_url", "https://lms.example.org/jwks"},
             {"token_url", "https://lms.example.org/token"}}}}};
}

json deep_linking_claims(std::int64_t now) {
  const std::string lti = serve::lti_claim;
  return {{"iss", "https://lms.example.org"},
          {"aud", "c1"},
          {"sub", "teacher-1"},
          {"iat", now},
          {"exp", now + 300},
          {"nonce", "n-1"},
          {"name", "Prof. Hopper"},
          {lti + "message_type", "LtiDeepLinkingRequest"},
          {lti + "version", "1.3.0"},
          {lti + "deployment_id", "d1"},
          {lti + "roles", {"http://purl.imsglobal.org/vocab/lis/v2/membership#Instructor"}},
          {lti + "context", {{"id", "course-1"}, {"title", "Medicine 101"}}},
          {serve::deep_linking_claim + "deep_linking_settings",
           {{"deep_link_return_url", "https://lms.example.org/dl/return?x=1"},
            {"accept_types", {"link", "ltiResourceLink"}},
            {"data", {{"opaque", 7}}}}}};
}

TEST(DeepLinking, ARequestNamesWhereToReturnAndTakesResourceLinks) {
  std::string error;
  const auto config = serve::parse_lti_config(config_json().dump(), "/tmp", error);
  ASSERT_TRUE(config) << error;
  const serve::LtiPlatform& platform = config->platforms[0];
  const std::int64_t now = 1800000000;
  const records::LtiLogin login{"s", "n-1", platform.issuer, platform.client_id, now};
  const auto launch = serve::check_launch_claims(deep_linking_claims(now), platform, login, now, error);
  ASSERT_TRUE(launch) << error;
  ASSERT_TRUE(launch->deep_linking);
  EXPECT_EQ(launch->deep_linking->return_url, "https://lms.example.org/dl/return?x=1");
  EXPECT_EQ(launch->deep_linking->data, json({{"opaque", 7}}));
  EXPECT_TRUE(launch->teaches());
  EXPECT_EQ(launch->course, "https://lms.example.org d1 course-1");
  EXPECT_EQ(launch->course_title, "Medicine 101");

  const std::string settings = serve::deep_linking_claim + "deep_linking_settings";
  const std::vector<std::pair<std::function<void(json&)>, std::string>> bad = {
      {[&](json& c) { c.erase(settings); }, "names no address to return to"},
      {[&](json& c) { c[settings]["deep_link_return_url"] = "http://lms.example.org/r"; }, "names no address"},
      {[&](json& c) {
         c[settings]["accept_types"] = {"link", "file"};
       },
       "takes no resource links back"},
      {[&](json& c) { c[settings].erase("accept_types"); }, "takes no resource links back"},
  };
  for (const auto& [change, says] : bad) {
    json claims = deep_linking_claims(now);
    change(claims);
    std::string refusal;
    EXPECT_FALSE(serve::check_launch_claims(claims, platform, login, now, refusal));
    EXPECT_NE(refusal.find(says), std::string::npos) << refusal;
  }
}

// The groups a launch puts its learner in: the course section the lis
// claim names and the course by its title, each once, as names a page can
// show (no control characters, at most longest_group_name bytes, whole
// UTF-8 characters); what is not a text is left out.
TEST(LaunchGroups, AreTheCourseSectionAndTheCourseEachOnceAndClean) {
  std::string error;
  const auto config = serve::parse_lti_config(config_json().dump(), "/tmp", error);
  ASSERT_TRUE(config) << error;
  const serve::LtiPlatform& platform = config->platforms[0];
  const std::int64_t now = 1800000000;
  const records::LtiLogin login{"s", "n-1", platform.issuer, platform.client_id, now};
  const std::string lis = serve::lti_claim + "lis";
  const std::string long_name = std::string(99, 'x') + "\xC3\xA9" + "tail";
  struct Case {
    const char* what;
    json lis;  // null: no lis claim
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {"a section",
       {{"course_section_sourcedid", "MED101-S2"}, {"person_sourcedid", "p-7"}},
       {"MED101-S2", "Medicine 101"}},
      {"no lis claim", nullptr, {"Medicine 101"}},
      {"a section that is no text", {{"course_section_sourcedid", 12}}, {"Medicine 101"}},
      {"a section named as the course", {{"course_section_sourcedid", "Medicine 101"}}, {"Medicine 101"}},
      {"controls and spaces around", {{"course_section_sourcedid", "  Ward\n7\x1b[2J "}}, {"Ward7[2J", "Medicine 101"}},
      {"too long", {{"course_section_sourcedid", long_name}}, {std::string(99, 'x'), "Medicine 101"}},
  };
  for (const auto& c : cases) {
    json claims = deep_linking_claims(now);
    if (!c.lis.is_null()) claims[lis] = c.lis;
    const auto launch = serve::check_launch_claims(claims, platform, login, now, error);
    ASSERT_TRUE(launch) << c.what << ": " << error;
    EXPECT_EQ(launch->groups, c.groups) << c.what;
  }
  json no_course = deep_linking_claims(now);
  no_course.erase(serve::lti_claim + "context");
  no_course[lis] = {{"course_section_sourcedid", "MED101-S2"}};
  const auto launch = serve::check_launch_claims(no_course, platform, login, now, error);
  ASSERT_TRUE(launch) << error;
  EXPECT_EQ(launch->groups, std::vector<std::string>{"MED101-S2"}) << "a section without a course";
}

TEST(DeepLinking, EachPartIsAFormPostingItsOwnSignedResponse) {
  TempDirectory dir;
  std::string error;
  const auto keys = serve::ToolKeys::open(dir.file("k.pem"), error);
  ASSERT_TRUE(keys) << error;
  const auto config = serve::parse_lti_config(config_json().dump(), "/tmp", error);
  ASSERT_TRUE(config) << error;
  const std::int64_t now = 1800000000;
  const records::LtiLogin login{"s", "n-1", "https://lms.example.org", "c1", now};
  const auto launch = serve::check_launch_claims(deep_linking_claims(now), config->platforms[0], login, now, error);
  ASSERT_TRUE(launch) << error;
  const std::map<std::string, std::vector<serve::CataloguePart>> catalogue = {
      {"cases", {{0, 1, "Acute chest pain"}, {0, 2, "Acute chest pain"}}}, {"surgery", {{3, 1, "Hernia <left>"}}}};
  const auto page = serve::pick_page(*launch, catalogue, "https://class.example.org", *keys, now, error);
  ASSERT_TRUE(page) << error;
  EXPECT_NE(page->find("action=\"https://lms.example.org/dl/return?x=1\""), std::string::npos);
  EXPECT_NE(page->find("Hernia &lt;left&gt;, part 1"), std::string::npos) << "titles escaped";
  const std::regex jwt_field("name=\"JWT\" value=\"([A-Za-z0-9_.-]+)\"");
  std::vector<json> responses;
  for (auto it = std::sregex_iterator(page->begin(), page->end(), jwt_field); it != std::sregex_iterator(); ++it) {
    const auto token = serve::read_jwt((*it)[1].str(), error);
    ASSERT_TRUE(token) << error;
    EXPECT_TRUE(serve::signature_valid(*token, keys->jwks()["keys"][0], error)) << error;
    responses.push_back(token->claims);
  }
  ASSERT_EQ(responses.size(), 3u);
  const json& last = responses.back();
  EXPECT_EQ(last["iss"], "c1");
  EXPECT_EQ(last["aud"], "https://lms.example.org");
  EXPECT_EQ(last["exp"].get<std::int64_t>() - last["iat"].get<std::int64_t>(), 600);
  EXPECT_EQ(last[serve::lti_claim + "message_type"], "LtiDeepLinkingResponse");
  EXPECT_EQ(last[serve::lti_claim + "deployment_id"], "d1");
  EXPECT_EQ(last[serve::deep_linking_claim + "data"], json({{"opaque", 7}}));
  const json& item = last[serve::deep_linking_claim + "content_items"][0];
  EXPECT_EQ(item["type"], "ltiResourceLink");
  EXPECT_EQ(item["url"], "https://class.example.org/lti/launch");
  EXPECT_EQ(item["custom"], json({{"set", "surgery"}, {"case", "3"}, {"part", "1"}}));
  EXPECT_NE(responses[0]["nonce"], responses[1]["nonce"]);
}

TEST(DeepLinking, TheCatalogueIsReadFromTheCheckersSummaryLines) {
  serve::CaseCheck check;
  serve::sort_check_report(
      "CASE01.DBA:3:7: warning: a long line [text-too-wide]\n"
      "CASE01.DBA: case 0 part 1 (Acute chest pain): 12 frames, 3 item menus, 40 items, 9 rules, 30 scores; "
      "totals from -40 to 100; 0 errors, 1 warning\n"
      "CASE12.DBA: case 1 part 2 (Fever (and confusion)): 1 frame, 1 item menu, 2 items, 0 rules, 1 score; "
      "totals from 0 to 10; 0 errors, 0 warnings\n"
      "case 0 part 1: best 100, worst -40\n",
      check);
  ASSERT_EQ(check.parts.size(), 2u);
  EXPECT_EQ(check.parts[0].case_no, 0);
  EXPECT_EQ(check.parts[0].part_no, 1);
  EXPECT_EQ(check.parts[0].case_title, "Acute chest pain");
  EXPECT_EQ(check.parts[1].case_no, 1);
  EXPECT_EQ(check.parts[1].part_no, 2);
  EXPECT_EQ(check.parts[1].case_title, "Fever (and confusion)");
  EXPECT_EQ(check.warnings.size(), 1u);
}

}  // namespace
