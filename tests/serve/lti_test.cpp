// The LTI tool's own parts: its configuration file, its key file, the
// tokens it signs and reads, the addresses it will connect to, and the
// score it sends. (The launch itself is checked against a real platform in
// lti.test.js.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "serve/jwt.h"
#include "serve/lti_config.h"
#include "serve/lti_keys.h"
#include "serve/score_outbox.h"
#include "serve/web_address.h"
#include "serve/web_client.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using nlohmann::json;

json good_config() {
  return {{"tool_url", "https://class.example.org"},
          {"platforms",
           {{{"issuer", "https://moodle.example.org"},
             {"client_id", "c1"},
             {"deployment_ids", {"1"}},
             {"auth_login_url", "https://moodle.example.org/mod/lti/auth.php"},
             {"jwks_url", "https://moodle.example.org/mod/lti/certs.php"},
             {"token_url", "https://moodle.example.org/mod/lti/token.php"}}}}};
}

TEST(LtiConfig, AGoodFileIsReadWithItsKeyFileInTheDataDirectoryByDefault) {
  std::string error;
  const auto config = serve::parse_lti_config(good_config().dump(), "/var/data", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->tool_url, "https://class.example.org");
  EXPECT_EQ(config->key_file, "/var/data/lti-key.pem");
  ASSERT_NE(config->platform("https://moodle.example.org", ""), nullptr);
  EXPECT_EQ(config->platform("https://moodle.example.org", "other"), nullptr);
  EXPECT_TRUE(config->platforms[0].deployment_known("1"));
  EXPECT_FALSE(config->platforms[0].deployment_known("2"));
}

TEST(LtiConfig, EveryMistakeIsRefusedWithItsReason) {
  const auto with = [](const std::function<void(json&)>& change) {
    json config = good_config();
    change(config);
    return config.dump();
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", "not a JSON object"},
      {"{\"tool_url\": ", "not a JSON object"},
      {with([](json& c) { c["toolurl"] = "x"; }), "unknown member \"toolurl\""},
      {with([](json& c) { c["tool_url"] = "http://class.example.org"; }), "must be an https:// address"},
      {with([](json& c) { c["tool_url"] = "https://class.example.org/wardround"; }), "without a path"},
      {with([](json& c) { c["platforms"] = json::array(); }), "list of 1 to 500 platforms"},
      {with([](json& c) { c["platforms"][0].erase("client_id"); }), "platform 1 has no \"client_id\""},
      {with([](json& c) { c["platforms"][0]["issuer"] = "a\nb"; }), "control character"},
      {with([](json& c) { c["platforms"][0]["jwks_url"] = "ftp://moodle.example.org/keys"; }), "\"jwks_url\" must be"},
      {with([](json& c) { c["platforms"][0]["token_url"] = "http://moodle.example.org/token"; }),
       "\"token_url\" must be"},
      {with([](json& c) { c["platforms"][0]["deployment_ids"] = json::array(); }), "list of 1 to 1000"},
      {with([](json& c) { c["platforms"][0]["deployment_ids"] = {1}; }), "each deployment id"},
      {with([](json& c) { c["platforms"][0]["page_origins"] = {"https://school.example.org/x"}; }), "an origin"},
      {with([](json& c) { c["platforms"].push_back(c["platforms"][0]); }), "repeats the issuer and client_id"},
  };
  for (const auto& [text, reason] : cases) {
    std::string error;
    EXPECT_FALSE(serve::parse_lti_config(text, "/d", error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << text << "\n  gives: " << error;
  }
}

TEST(LtiConfig, AFileTooLargeOrMissingIsRefused) {
  TempDirectory dir;
  std::string error;
  EXPECT_FALSE(serve::read_lti_config(dir.file("none.json"), dir.path(), error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  std::ofstream(dir.file("big.json")) << std::string(1024 * 1024 + 1, ' ');
  EXPECT_FALSE(serve::read_lti_config(dir.file("big.json"), dir.path(), error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

TEST(WebAddresses, OnlyHttpsOrLoopbackHttpAreUsed) {
  const auto address = serve::web_address("https://LMS.example.org:8443/a/b?c=d");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "lms.example.org");
  EXPECT_EQ(address->port, "8443");
  EXPECT_EQ(address->target, "/a/b?c=d");
  EXPECT_EQ(address->origin(), "https://lms.example.org:8443");
  EXPECT_EQ(serve::web_address("http://[::1]:9/x")->origin(), "http://[::1]:9");
  EXPECT_EQ(serve::web_address("https://lms.example.org")->target, "/");
  for (const char* refused : {"http://lms.example.org/", "ftp://lms/", "https://user@lms/", "https://lms/a b",
                              "https://lms/#frag", "https://:443/", "https://lms:80a/", "lms.example.org"})
    EXPECT_FALSE(serve::web_address(refused)) << refused;
}

TEST(ToolKeys, AreMadeOnceWithMode0600AndKeptAcrossStarts) {
  TempDirectory dir;
  std::string error;
  const std::string file = dir.file("tool-key.pem");
  const auto first = serve::ToolKeys::open(file, error);
  ASSERT_TRUE(first) << error;
  struct stat about {};
  ASSERT_EQ(::stat(file.c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 0777, 0600u);
  const auto again = serve::ToolKeys::open(file, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->kid(), first->kid());
  EXPECT_EQ(first->jwks()["keys"].size(), 1u);
  EXPECT_EQ(first->jwks()["keys"][0]["kid"], first->kid());
  EXPECT_EQ(first->jwks().dump().find("\"d\""), std::string::npos) << "no private part is published";
}

TEST(ToolKeys, ARotatedKeyIsStillPublishedButNoLongerSigns) {
  TempDirectory dir;
  std::string error;
  const std::string file = dir.file("tool-key.pem");
  const auto old = serve::ToolKeys::open(file, error);
  ASSERT_TRUE(old) << error;
  std::filesystem::rename(file, file + ".old");
  const auto rotated = serve::ToolKeys::open(file, error);
  ASSERT_TRUE(rotated) << error;
  EXPECT_NE(rotated->kid(), old->kid());
  const json keys = rotated->jwks()["keys"];
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]["kid"], rotated->kid());
  EXPECT_EQ(keys[1]["kid"], old->kid());
}

TEST(ToolKeys, AFileOthersMayReadOrThatHoldsNoKeyIsRefused) {
  TempDirectory dir;
  std::string error;
  const std::string file = dir.file("tool-key.pem");
  ASSERT_TRUE(serve::ToolKeys::open(file, error)) << error;
  ::chmod(file.c_str(), 0640);
  EXPECT_FALSE(serve::ToolKeys::open(file, error));
  EXPECT_NE(error.find("mode 640"), std::string::npos) << error;
  ::chmod(file.c_str(), 0600);
  ::chmod((file + ".old").c_str(), 0600);
  std::ofstream(dir.file("junk.pem")) << "not a key\n";
  ::chmod(dir.file("junk.pem").c_str(), 0600);
  EXPECT_FALSE(serve::ToolKeys::open(dir.file("junk.pem"), error));
  EXPECT_NE(error.find("holds no RSA private key"), std::string::npos) << error;
  std::filesystem::create_symlink(file, dir.file("link.pem"));
  EXPECT_FALSE(serve::ToolKeys::open(dir.file("link.pem"), error)) << "a link is not followed";
  EXPECT_FALSE(serve::ToolKeys::open(dir.path() + "/missing/dir/key.pem", error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST(Tokens, WhatTheToolSignsVerifiesWithItsKeyAndNothingAltered) {
  TempDirectory dir;
  std::string error;
  const auto keys = serve::ToolKeys::open(dir.file("k.pem"), error);
  ASSERT_TRUE(keys) << error;
  const json jwk = keys->jwks()["keys"][0];
  const auto token = keys->sign({{"iss", "c1"}, {"n", 7}});
  ASSERT_TRUE(token);
  const auto read = serve::read_jwt(*token, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->header["kid"], keys->kid());
  EXPECT_EQ(read->claims["n"], 7);
  EXPECT_TRUE(serve::signature_valid(*read, jwk, error)) << error;

  // Other claims under the same signature.
  const auto dot = token->find('.');
  const std::string forged = token->substr(0, dot + 1) + serve::base64url_encode("{\"iss\":\"c1\",\"n\":8}") +
                             token->substr(token->rfind('.'));
  EXPECT_FALSE(serve::signature_valid(*serve::read_jwt(forged, error), jwk, error));
  // The same claims, unsigned.
  auto unsigned_token = *read;
  unsigned_token.header["alg"] = "none";
  EXPECT_FALSE(serve::signature_valid(unsigned_token, jwk, error));
  EXPECT_NE(error.find("RS256"), std::string::npos);
  for (const std::string& bad :
       {std::string("a.b"), std::string("a.b.c.d"), std::string("!!.e30.e30"),
        std::string(serve::longest_token + 1, 'a'), serve::base64url_encode("[]") + ".e30.e30"})
    EXPECT_FALSE(serve::read_jwt(bad, error)) << bad.substr(0, 40);
}

TEST(Base64url, RoundTripsEveryLengthAndRefusesOtherAlphabets) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(serve::base64url_decode(serve::base64url_encode(bytes)), bytes);
    bytes += static_cast<char>(0xF8 + i % 8);
  }
  for (const char* bad : {"ab+c", "ab/c", "abc=", "a"}) EXPECT_FALSE(serve::base64url_decode(bad)) << bad;
}

TEST(Scores, CarryTheChartsScoreRatingAndTheCritiquesFirstLines) {
  records::Play play;
  play.end.score = 85;
  play.end.rating = "excellent";
  play.end.chart =
      "PRESENTATION\nYOUR SCORE IS: 85 out of 100\nCASE CRITIQUE:\n\n  Oxygen was right.\nAspirin too.\n"
      "  \nThe ECG came late.\nA fourth line.\n\xFF\n";
  const json score = json::parse(serve::score_body(play, "sub-1", "2027-01-02T17:20:00.000Z"));
  EXPECT_EQ(score["scoreGiven"], 85);
  EXPECT_EQ(score["scoreMaximum"], 100);
  EXPECT_EQ(score["userId"], "sub-1");
  EXPECT_EQ(score["comment"], "Rating: excellent.\nOxygen was right.\nAspirin too.\nThe ECG came late.");
  EXPECT_EQ(score["activityProgress"], "Completed");
  EXPECT_EQ(score["gradingProgress"], "FullyGraded");
  play.end.chart = "CASE CRITIQUE:\n\xFF\xFE\n";
  EXPECT_NO_THROW(json::parse(serve::score_body(play, "s", "t"))) << "bytes that are not UTF-8 are replaced";
}

// Gradebooks refuse a scoreGiven below 0: an older record of a total below
// 0 is sent as 0, as the program gives it now; above 100 is sent as it is.
TEST(Scores, AnOlderRecordBelowZeroIsGivenAsZero) {
  records::Play play;
  play.end.rating = "poor";
  play.end.chart = "YOUR SCORE IS: -103 out of 100\n";
  for (const auto& [stored, given] : {std::pair{-103, 0}, std::pair{0, 0}, std::pair{130, 130}}) {
    play.end.score = stored;
    const json score = json::parse(serve::score_body(play, "sub-1", "2027-01-02T17:20:00.000Z"));
    EXPECT_EQ(score["scoreGiven"], given) << stored;
    EXPECT_EQ(score["scoreMaximum"], 100);
  }
}

}  // namespace

namespace {

// A TLS server on a thread of the test with a certificate of its own,
// signed by nobody the system trusts: the client must refuse it.
TEST(WebClient, ACertificateNoTrustedAuthoritySignedIsRefused) {
  namespace asio = boost::asio;
  TempDirectory dir;
  const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                dir.file("key.pem") + " -out " + dir.file("cert.pem") + " 2>/dev/null";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_server);
  tls.use_certificate_chain_file(dir.file("cert.pem"));
  tls.use_private_key_file(dir.file("key.pem"), asio::ssl::context::pem);
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread server([&] {
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
    acceptor.accept(stream.next_layer());
    boost::system::error_code ignored;
    stream.handshake(asio::ssl::stream_base::server, ignored);
  });
  serve::WebRequest request;
  request.address =
      *serve::web_address("https://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/jwks");
  const serve::WebAnswer answer = serve::fetch(request);
  server.join();
  EXPECT_EQ(answer.status, 0);
  EXPECT_NE(answer.error.find("certificate verify failed"), std::string::npos) << answer.error;
}

}  // namespace
