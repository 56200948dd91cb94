// A long answer reaches a browser that keeps reading however long the whole
// takes, and a browser that stops reading is dropped: the expiry counts
// from the last piece written, not from the request.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>

#include "serve/paced_write.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using serve::paced_write;

// A server stream and a client socket joined over loopback, with small
// socket buffers so that a few megabytes take many pieces.
struct Pair {
  asio::io_context io;
  std::optional<beast::tcp_stream> server;
  tcp::socket client{io};

  Pair() {
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    client.open(tcp::v4());
    client.set_option(asio::socket_base::receive_buffer_size(16 * 1024));
    client.connect(acceptor.local_endpoint());
    server.emplace(acceptor.accept());
    server->socket().set_option(asio::socket_base::send_buffer_size(16 * 1024));
  }
};

std::shared_ptr<http::response<http::string_body>> big_answer(std::size_t bytes) {
  auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
  res->body().assign(bytes, 'x');
  res->prepare_payload();
  return res;
}

// Reads what has come every `pace`, `reads` times at most; the bytes read.
void read_slowly(Pair& pair, asio::steady_timer& timer, std::chrono::milliseconds pace, int reads, std::size_t& total) {
  if (reads == 0) return;
  timer.expires_after(pace);
  timer.async_wait([&pair, &timer, pace, reads, &total](beast::error_code) {
    static char buffer[1 << 16];
    beast::error_code ec;
    while (pair.client.available(ec) > 0 && !ec) total += pair.client.read_some(asio::buffer(buffer), ec);
    if (!ec) read_slowly(pair, timer, pace, reads - 1, total);
  });
}

TEST(PacedWrite, AnAnswerLongerThanTheIdleLimitArrivesWholeWhileTheBrowserReads) {
  Pair pair;
  const std::size_t body = 2 * 1024 * 1024;
  std::optional<beast::error_code> result;
  const auto started = std::chrono::steady_clock::now();
  paced_write(*pair.server, big_answer(body), 150ms, [&](beast::error_code ec) { result = ec; });
  asio::steady_timer timer(pair.io);
  std::size_t total = 0;
  read_slowly(pair, timer, 10ms, 100000, total);
  while (!result && pair.io.run_one()) {
  }
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result) << result->message();
  // The whole took longer than the idle limit: one expiry for the whole
  // answer would have cut it off.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 150ms);
  timer.cancel();
  pair.io.restart();
  pair.io.poll();
  EXPECT_GE(total, body);
}

TEST(PacedWrite, ABrowserThatStopsReadingIsDroppedAfterTheIdleLimit) {
  Pair pair;
  std::optional<beast::error_code> result;
  paced_write(*pair.server, big_answer(8 * 1024 * 1024), 100ms, [&](beast::error_code ec) { result = ec; });
  while (!result && pair.io.run_one()) {
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, beast::error::timeout);
}

}  // namespace
