// The sign-in with the school's accounts, its parts that need no network:
// the client secret's file, the provider's discovery document, PKCE, and
// the ID token's claims. (The whole sign-in runs against a real OpenID
// provider in oidc.test.js.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "serve/oidc_settings.h"
#include "serve/oidc_token.h"
#include "serve/options.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using nlohmann::json;

TEST(OidcSecret, IsReadOnlyFromAFileNobodyElseMayRead) {
  TempDirectory dir;
  const std::string file = dir.file("secret");
  dir.write("secret", "  s3cret value \nsecond line\n");
  ::chmod(file.c_str(), 0600);
  std::string error;
  EXPECT_EQ(serve::read_client_secret(file, error), std::optional<std::string>("s3cret value")) << error;

  ::chmod(file.c_str(), 0640);
  EXPECT_FALSE(serve::read_client_secret(file, error));
  EXPECT_NE(error.find("mode 640"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << "the secret is never in a message";

  ::chmod(file.c_str(), 0400);
  std::filesystem::create_symlink(file, dir.file("link"));
  EXPECT_FALSE(serve::read_client_secret(dir.file("link"), error)) << "a symbolic link";
  dir.write("empty", "\n");
  ::chmod(dir.file("empty").c_str(), 0600);
  EXPECT_FALSE(serve::read_client_secret(dir.file("empty"), error));
  EXPECT_NE(error.find("holds no secret"), std::string::npos) << error;
  EXPECT_FALSE(serve::read_client_secret(dir.file("missing"), error));
  EXPECT_FALSE(serve::read_client_secret(dir.path(), error)) << "a directory";
}

TEST(OidcOptions, GoTogetherAndAreAWayToSignIn) {
  const std::vector<std::string> base = {"--cases", "cases", "--data", "data"};
  const auto parse = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return serve::parse_options(args);
  };
  const auto parsed = parse({"--oidc-issuer", "https://id.school.example", "--oidc-client-id", "wardround",
                             "--oidc-client-secret-file", "/etc/wardround/oidc-secret"});
  ASSERT_TRUE(parsed.options) << parsed.message;
  EXPECT_EQ(parsed.options->oidc_secret_file, "/etc/wardround/oidc-secret");
  EXPECT_FALSE(parse({"--oidc-issuer", "https://id.school.example"}).options);
  EXPECT_FALSE(parse({"--oidc-client-id", "wardround", "--open-class"}).options);
  EXPECT_FALSE(parse({"--oidc-name", "School", "--open-class"}).options);
  EXPECT_FALSE(parse({"--open-class", "--oidc-name", std::string("Sch\x1bool")}).options);
  const auto none = parse({});
  EXPECT_NE(none.message.find("--oidc-issuer"), std::string::npos) << "named as a way to sign in";
}

TEST(OidcOptions, AnIssuerOrRedirectThatIsNotHttpsStopsTheServer) {
  TempDirectory dir;
  dir.write("secret", "s\n");
  ::chmod(dir.file("secret").c_str(), 0600);
  serve::Options options;
  options.oidc_client_id = "wardround";
  options.oidc_secret_file = dir.file("secret");
  std::string error;
  const struct {
    const char *issuer, *redirect, *says;  // says empty: taken
  } cases[] = {
      {"https://id.school.example/realms/a", "", ""},
      {"http://localhost:8443", "http://127.0.0.1:8080/oidc/callback", ""},
      {"http://id.school.example", "", "--oidc-issuer must be an https://"},
      {"https://id.school.example?x=1", "", "without a query"},
      {"https://id.school.example", "http://class.example.org/oidc/callback", "--oidc-redirect-uri must be"},
  };
  for (const auto& c : cases) {
    options.oidc_issuer = c.issuer;
    options.oidc_redirect_uri = c.redirect;
    const auto settings = serve::oidc_settings(options, error);
    EXPECT_EQ(settings.has_value(), std::string(c.says).empty()) << c.issuer << ": " << error;
    if (!settings) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
  options.oidc_issuer = "https://id.school.example/realms/a";
  options.oidc_redirect_uri.clear();
  EXPECT_EQ(serve::oidc_settings(options, error)->name, "id.school.example") << "the button names the host";
}

json discovery() {
  return {{"issuer", "https://id.school.example"},
          {"authorization_endpoint", "https://id.school.example/auth"},
          {"token_endpoint", "https://id.school.example/token"},
          {"jwks_uri", "https://id.school.example/jwks"},
          {"response_types_supported", {"code", "id_token"}},
          {"code_challenge_methods_supported", {"S256"}},
          {"token_endpoint_auth_methods_supported", {"client_secret_basic", "client_secret_post"}}};
}

TEST(OidcDiscovery, AGoodDocumentGivesItsEndpoints) {
  std::string error;
  const auto endpoints = serve::read_discovery(discovery().dump(), "https://id.school.example", error);
  ASSERT_TRUE(endpoints) << error;
  EXPECT_EQ(endpoints->token, "https://id.school.example/token");
  EXPECT_FALSE(endpoints->secret_in_body);
  json post_only = discovery();
  post_only["token_endpoint_auth_methods_supported"] = {"client_secret_post"};
  EXPECT_TRUE(serve::read_discovery(post_only.dump(), "https://id.school.example", error)->secret_in_body);
}

TEST(OidcDiscovery, EveryUnusableDocumentIsRefusedWithItsReason) {
  const auto with = [](const std::function<void(json&)>& change) {
    json document = discovery();
    change(document);
    return document.dump();
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", "not a JSON object"},
      {"{\"issuer\": ", "not a JSON object"},
      {with([](json& d) { d["issuer"] = "https://elsewhere.example"; }), "another issuer"},
      {with([](json& d) { d.erase("token_endpoint"); }), "token_endpoint is missing"},
      {with([](json& d) { d["jwks_uri"] = "http://id.school.example/jwks"; }), "jwks_uri is missing or not"},
      {with([](json& d) { d["authorization_endpoint"] = 7; }), "authorization_endpoint"},
      {with([](json& d) { d["response_types_supported"] = {"id_token"}; }), "authorization code flow"},
      {with([](json& d) { d["code_challenge_methods_supported"] = {"plain"}; }), "PKCE with S256"},
      {with([](json& d) { d["id_token_signing_alg_values_supported"] = {"HS256"}; }), "RS256"},
      {with([](json& d) { d["token_endpoint_auth_methods_supported"] = {"private_key_jwt"}; }), "no client secret"},
  };
  for (const auto& [text, says] : cases) {
    std::string error;
    EXPECT_FALSE(serve::read_discovery(text, "https://id.school.example", error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
  }
}

TEST(OidcPkce, TheChallengeIsTheVerifiersSha256) {
  // As Python's hashlib and base64.urlsafe_b64encode make it, unpadded.
  EXPECT_EQ(serve::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFOEjXk"),
            "bwWFMyPfdG9qreDhH2lmftFx_dFeLDalzcT1gb_j68g");
}

constexpr std::int64_t now = 1800000000;

json claims() {
  return {{"iss", "https://id.school.example"},
          {"aud", "wardround"},
          {"sub", "248289761001"},
          {"nonce", "n-0S6_WzA2Mj"},
          {"iat", now - 5},
          {"exp", now + 300},
          {"name", "Grace  Hopper"}};
}

const serve::OidcSettings settings{"https://id.school.example", "wardround", "secret", "School"};

TEST(OidcIdToken, AGoodTokenNamesTheLearnerBySubjectWithinTheIssuer) {
  std::string refusal;
  const auto who = serve::check_id_token_claims(claims(), settings, "n-0S6_WzA2Mj", now, refusal);
  ASSERT_TRUE(who) << refusal;
  EXPECT_EQ(who->subject, "248289761001");
  EXPECT_EQ(who->learner, serve::oidc_learner_name("https://id.school.example", "248289761001"));
  EXPECT_EQ(who->learner.size(), 5u + 24u);
  EXPECT_NE(who->learner, serve::oidc_learner_name("https://other.example", "248289761001"));
  EXPECT_EQ(who->shown_name, "Grace Hopper") << "kept as a typed name is";
}

TEST(OidcIdToken, ItsClaimsAreCheckedEachWithItsReason) {
  const auto with = [](const std::function<void(json&)>& change) {
    json c = claims();
    change(c);
    return c;
  };
  const struct {
    const char* what;
    json claims;
    const char* says;  // empty: taken
  } cases[] = {
      {"another issuer", with([](json& c) { c["iss"] = "https://elsewhere.example"; }), "another issuer (iss)"},
      {"another audience", with([](json& c) { c["aud"] = "other"; }), "not for this server (aud)"},
      {"no audience", with([](json& c) { c.erase("aud"); }), "not for this server (aud)"},
      {"several audiences, no azp", with([](json& c) {
         c["aud"] = {"wardround", "other"};
       }),
       "no authorized party"},
      {"several audiences, azp ours", with([](json& c) {
         c["aud"] = {"wardround", "other"};
         c["azp"] = "wardround";
       }),
       ""},
      {"another azp", with([](json& c) { c["azp"] = "other"; }), "another party (azp)"},
      {"expired", with([](json& c) { c["exp"] = now - 61; }), "expired (exp)"},
      {"expired within the leeway", with([](json& c) { c["exp"] = now - 59; }), ""},
      {"issued ahead", with([](json& c) { c["iat"] = now + 61; }), "in the future (iat)"},
      {"issued ahead within the leeway", with([](json& c) { c["iat"] = now + 59; }), ""},
      {"no expiry", with([](json& c) { c.erase("exp"); }), "(iat, exp)"},
      {"another nonce", with([](json& c) { c["nonce"] = "other"; }), "(nonce)"},
      {"no nonce", with([](json& c) { c.erase("nonce"); }), "(nonce)"},
      {"no subject", with([](json& c) { c.erase("sub"); }), "names no user (sub)"},
      {"a subject too long", with([](json& c) { c["sub"] = std::string(256, 'a'); }), "names no user (sub)"},
  };
  for (const auto& c : cases) {
    std::string refusal;
    const auto who = serve::check_id_token_claims(c.claims, settings, "n-0S6_WzA2Mj", now, refusal);
    EXPECT_EQ(who.has_value(), std::string(c.says).empty()) << c.what << ": " << refusal;
    EXPECT_NE(refusal.find(c.says), std::string::npos) << c.what << ": " << refusal;
  }
}

// The name shown is checked as a typed one: a name that would read as
// another is not shown, whatever the provider holds.
TEST(OidcIdToken, TheShownNameIsOneATypedNameCouldBe) {
  const struct {
    json name, username;
    const char* shown;
  } cases[] = {
      {"Ada Lovelace", "ada", "Ada Lovelace"},
      {"Bob\xe2\x80\xae"
       "evil",
       "bob", "bob"},
      {"\xd0\x90lice", nullptr, ""},
      {nullptr, "grace.h", "grace.h"},
      {std::string(200, 'x'), nullptr, ""},
      {7, nullptr, ""},
  };
  for (const auto& c : cases) {
    json token = claims();
    token.erase("name");
    if (!c.name.is_null()) token["name"] = c.name;
    if (!c.username.is_null()) token["preferred_username"] = c.username;
    std::string refusal;
    const auto who = serve::check_id_token_claims(token, settings, "n-0S6_WzA2Mj", now, refusal);
    ASSERT_TRUE(who) << refusal;
    EXPECT_EQ(who->shown_name, c.shown) << token.dump();
  }
}

}  // namespace
