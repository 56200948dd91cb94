// The class feed (what the teacher's open pages are told as the class
// plays) and the learning record store's settings and answers. The streams
// and the store themselves are checked in live_class.test.js and
// lrs.test.js.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include "serve/class_feed.h"
#include "serve/lrs_outbox.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;

// Keeps what a teacher's page would be sent.
class KeptStream final : public serve::FeedStream {
 public:
  void send(const std::string& message) override { messages.push_back(message); }
  bool open() const override { return !closed; }
  std::vector<std::string> messages;
  bool closed = false;
};

TEST(ClassFeed, TellsEachStreamWhoPlaysWhereAndEachScoreAndEndsEachPartOnce) {
  boost::asio::io_context io;
  serve::ClassFeed feed(io);
  std::vector<std::string> news;
  feed.on_part_news([&](const serve::PartNews& part) { news.push_back(part.learner + " " + part.attempt); });
  const auto stream = std::make_shared<KeptStream>();
  ASSERT_TRUE(feed.add(stream));

  const auto ada = feed.session_started("Ada \"A\"");
  ada->program_event(
      {"part_start", R"({"attempt":"a-1","case":0,"part":1,"title":"Chest pain","part_text":"part 1 of 3"})"});
  EXPECT_TRUE(stream->messages.empty()) << "sent after the session's own work, not during it";
  EXPECT_EQ(feed.places(), (std::map<std::string, std::string>{{"Ada \"A\"", "Chest pain, part 1 of 3"}}));
  ada->program_event({"order", R"({"key":["Rx"],"text":"Aspirin"})"});
  ada->program_event({"score", R"({"score":85,"rating":"good"})"});
  ada->program_event({"part_end", R"({"how":"finished"})"});
  ada->program_event({"part_end", R"({"how":"program_ended"})"});
  ada->program_event({"part_start", R"({"attempt":"a-2","title":"Chest pain","part_text":"part 2 of 3"})"});
  ada->program_event({"score", "not json"});
  feed.session_ended("Ada \"A\"");
  io.poll();
  EXPECT_EQ(
      stream->messages,
      (std::vector<std::string>{
          "event: joined\ndata: {\"name\":\"Ada \\\"A\\\"\"}\n\n",
          "event: playing\ndata: {\"name\":\"Ada \\\"A\\\"\",\"where\":\"Chest pain, part 1 of 3\"}\n\n",
          "event: score\ndata: {\"name\":\"Ada \\\"A\\\"\",\"rating\":\"good\",\"score\":85,\"where\":\"Chest pain, "
          "part 1 of 3\"}\n\n",
          "event: part_end\ndata: {\"name\":\"Ada \\\"A\\\"\"}\n\n",
          "event: part_end\ndata: {\"name\":\"Ada \\\"A\\\"\"}\n\n",
          "event: playing\ndata: {\"name\":\"Ada \\\"A\\\"\",\"where\":\"Chest pain, part 2 of 3\"}\n\n",
          "event: left\ndata: {\"name\":\"Ada \\\"A\\\"\"}\n\n",
      }));
  // The first part's start, order, score and end (once); the second's
  // start, and its end with its session.
  const std::string first = "Ada \"A\" a-1", second = "Ada \"A\" a-2";
  EXPECT_EQ(news, (std::vector<std::string>{first, first, first, first, second, second}));
  EXPECT_TRUE(feed.places().empty());
}

TEST(ClassFeed, HoldsAtMostItsStreamsAndAClosedOneGivesItsPlaceBack) {
  boost::asio::io_context io;
  serve::ClassFeed feed(io);
  std::vector<std::shared_ptr<KeptStream>> streams;
  for (std::size_t i = 0; i < serve::ClassFeed::most_streams; ++i) {
    streams.push_back(std::make_shared<KeptStream>());
    ASSERT_TRUE(feed.add(streams.back()));
  }
  const auto extra = std::make_shared<KeptStream>();
  EXPECT_FALSE(feed.add(extra));
  streams.front()->closed = true;
  EXPECT_TRUE(feed.add(extra));
  streams.pop_back();  // gone altogether
  EXPECT_EQ(feed.streams(), serve::ClassFeed::most_streams - 1);
  // A learner's name that is not UTF-8 still makes one line of JSON.
  feed.session_started("Ad\xff\na");
  io.poll();
  EXPECT_EQ(extra->messages, (std::vector<std::string>{"event: joined\ndata: {\"name\":\"Ad\xEF\xBF\xBD\\na\"}\n\n"}));
  EXPECT_TRUE(streams.front()->messages.empty()) << "a closed stream is sent nothing";
}

struct ConfigCase {
  const char* name;
  std::string url;
  std::string credentials;
  mode_t mode;
  std::string refusal;  // empty: accepted
};

TEST(LrsConfig, TakesAnEndpointAndTheOwnersCredentialsOnly) {
  const std::vector<ConfigCase> cases = {
      {"https", "https://lrs.example.org/xapi/", "wardround:s3cret\n", 0600, ""},
      {"loopback http", "http://127.0.0.1:9/xapi", "wardround:s3cret", 0400, ""},
      {"readable by others", "https://lrs.example.org/xapi/", "wardround:s3cret\n", 0644, "chmod 600"},
      {"writable by the group", "https://lrs.example.org/xapi/", "wardround:s3cret\n", 0620, "chmod 600"},
      {"no password", "https://lrs.example.org/xapi/", "wardround\n", 0600, "no USER:PASSWORD"},
      {"no user", "https://lrs.example.org/xapi/", ":s3cret\n", 0600, "no USER:PASSWORD"},
      {"credentials in the address", "https://wardround:s3cret@lrs.example.org/xapi/", "a:b\n", 0600,
       "no user name or password in its address"},
      {"plain http elsewhere", "http://lrs.example.org/xapi/", "a:b\n", 0600, "https://"},
      {"a query", "https://lrs.example.org/xapi/?key=1", "a:b\n", 0600, "without a query"},
  };
  for (const ConfigCase& c : cases) {
    TempDirectory dir;
    const std::string file = dir.file("lrs.credentials");
    dir.write("lrs.credentials", c.credentials);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    serve::Options options;
    options.lrs = c.url;
    options.lrs_credentials = file;
    std::string error;
    const auto config = serve::read_lrs_config(options, error);
    EXPECT_EQ(config.has_value(), c.refusal.empty()) << c.name << ": " << error;
    if (!c.refusal.empty()) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
      EXPECT_EQ(error.find("s3cret"), std::string::npos) << c.name << ": the password in a message";
    }
  }
  TempDirectory dir;
  // A link is not followed, even to a file that would do.
  dir.write("real", "wardround:s3cret\n");
  ASSERT_EQ(::chmod(dir.file("real").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
  serve::Options linked;
  linked.lrs = "https://lrs.example.org/xapi/";
  linked.lrs_credentials = dir.file("link");
  std::string refusal;
  EXPECT_FALSE(serve::read_lrs_config(linked, refusal));
  EXPECT_NE(refusal.find("cannot read"), std::string::npos) << refusal;
  dir.write("lrs.credentials", "wardround:s3cret\r\n");
  ASSERT_EQ(::chmod(dir.file("lrs.credentials").c_str(), 0600), 0);
  serve::Options options;
  options.lrs = "https://lrs.example.org/xapi/";
  options.lrs_credentials = dir.file("lrs.credentials");
  std::string error;
  const auto config = serve::read_lrs_config(options, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->statements.target, "/xapi/statements");
  EXPECT_EQ(config->authorization, "Basic d2FyZHJvdW5kOnMzY3JldA==");
}

TEST(LrsConfig, EachAnswerOfTheStoreIsTakenRetriedOrRefused) {
  using serve::LrsAnswer;
  const std::vector<std::pair<int, LrsAnswer>> answers = {
      {200, LrsAnswer::taken},   {204, LrsAnswer::taken},   {409, LrsAnswer::conflict}, {0, LrsAnswer::again},
      {429, LrsAnswer::again},   {500, LrsAnswer::again},   {503, LrsAnswer::again},    {302, LrsAnswer::again},
      {400, LrsAnswer::refused}, {401, LrsAnswer::refused}, {403, LrsAnswer::refused},  {404, LrsAnswer::refused},
      {413, LrsAnswer::refused}};
  for (const auto& [status, answer] : answers) EXPECT_EQ(serve::lrs_answer_of(status), answer) << status;
}

}  // namespace
