// One browser connection: HTTP requests, then perhaps the terminal's
// WebSocket. Written once for a plain TCP stream and for TLS over it.
#pragma once

#include <array>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "serve/class_feed.h"
#include "serve/paced_write.h"
#include "serve/page_messages.h"
#include "serve/routes.h"
#include "serve/viewer.h"

namespace serve {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Largest request body (the sign-in form) and WebSocket message (keys).
constexpr std::size_t largest_body = 64 * 1024;
constexpr std::size_t largest_message = 64 * 1024;
// Output waiting for a browser that does not read it; past this the
// connection is dropped (the page reconnects and gets the screen anew).
// The session stops reading its program's terminal long before (at
// `Session::most_output_waiting`), so only a flood of messages gets here.
constexpr std::size_t most_waiting_output = 1024 * 1024;
// How long a browser may take to send a request, and to take each further
// piece of an answer.
constexpr std::chrono::seconds request_idle_limit{30};

inline void close_stream(PlainStream& stream) {
  beast::error_code ignored;
  stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}
inline void close_stream(TlsStream& stream) {
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(5));
  stream.async_shutdown([](beast::error_code) {});
}

// After a refusal for size: reads and drops what the peer still sends (at
// most `limit` bytes, for at most 5 s), then closes. Closing with its data
// unread would reset the connection before the peer reads the refusal.
template <class Owner>
void drain_then_close(std::shared_ptr<Owner> owner, beast::tcp_stream& tcp, std::size_t limit,
                      std::shared_ptr<std::array<char, 16384>> buffer = nullptr) {
  if (!buffer) {
    buffer = std::make_shared<std::array<char, 16384>>();
    tcp.expires_after(std::chrono::seconds(5));
  }
  tcp.async_read_some(boost::asio::buffer(*buffer), [owner, &tcp, limit, buffer](beast::error_code ec, std::size_t n) {
    if (ec || n >= limit) {
      tcp.close();
      return;
    }
    drain_then_close(owner, tcp, limit - n, buffer);
  });
}

inline Response failed_request(const std::exception& error, unsigned version) {
  std::fprintf(stderr, "wardround-serve: a request failed: %s\n", error.what());
  return refusal(http::status::internal_server_error, "Server error",
                 "The server could not answer that request. Please try again.", version);
}

template <class Stream>
class TerminalSocket : public Viewer, public std::enable_shared_from_this<TerminalSocket<Stream>> {
 public:
  TerminalSocket(Stream&& stream, ServerContext& context) : ws_(std::move(stream)), context_(context) {}

  void accept(Request request, Upgrade upgrade) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{std::chrono::seconds(30), std::chrono::seconds(30), true};
    ws_.set_option(timeout);
    ws_.read_message_max(largest_message);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "wardround-serve"); }));
    ws_.async_accept(request, [self = this->shared_from_this(), upgrade](beast::error_code ec) {
      if (ec) return;
      if (!upgrade.session) {
        self->end(upgrade.ended);
        return;
      }
      if (upgrade.watching) {
        self->watching_ = true;
        self->session_ = upgrade.session;
        upgrade.session->watch(self);
        self->read();
        return;
      }
      if (!upgrade.session->attach(self)) {
        self->end("busy:This session is open in another tab or browser. Close it there first.");
        return;
      }
      self->session_ = upgrade.session;
      self->read();
    });
  }

  void send_output(std::string_view bytes) override { queue(true, std::string(bytes)); }
  void send_message(char kind, std::string text) override { queue(false, kind + std::move(text)); }
  void end(const std::string& reason) override {
    if (closing_) return;
    queue(false, page_message::ended + reason);
    closing_ = true;
    write_next();
  }
  std::size_t waiting() const override { return waiting_; }

 private:
  void read() {
    ws_.async_read(input_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->gone();
        if (ec == websocket::error::message_too_big)
          drain_then_close(self, beast::get_lowest_layer(self->ws_), largest_message * 32);
        return;
      }
      try {
        if (self->ws_.got_text()) self->handle(beast::buffers_to_string(self->input_.data()));
      } catch (const std::exception& error) {
        // This session alone ends; everyone else plays on.
        if (self->session_) self->session_->fail(error.what());
      }
      self->input_.consume(self->input_.size());
      self->read();
    });
  }

  void handle(const std::string& message) {
    if (!session_ || message.empty() || watching_) return;  // a watcher's keys reach nothing
    const std::string_view text = std::string_view(message).substr(1);
    if (message[0] == page_message::keys) {
      session_->keys(text);
    } else if (message[0] == page_message::sync && text.empty()) {
      session_->after_output([weak = this->weak_from_this()] {
        if (auto self = weak.lock()) self->send_message(page_message::synced, "");
      });
    } else if (message[0] == page_message::more_time && text.empty()) {
      session_->more_time();
    } else if (message[0] == page_message::size && text != "80x25") {
      send_message(page_message::notice, "The terminal stays 80 x 25, the size of the program's screen.");
    }
  }

  void queue(bool binary, std::string bytes) {
    if (closing_ && binary) return;
    waiting_ += bytes.size();
    if (waiting_ > most_waiting_output) {
      gone();
      beast::get_lowest_layer(ws_).close();
      return;
    }
    out_.emplace_back(binary, std::move(bytes));
    write_next();
  }

  void write_next() {
    if (writing_) return;
    if (out_.empty()) {
      if (closing_ && !closed_) {
        closed_ = true;
        ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {});
        gone();
      }
      return;
    }
    writing_ = true;
    ws_.binary(out_.front().first);
    ws_.async_write(boost::asio::buffer(out_.front().second),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      self->waiting_ -= self->out_.front().second.size();
                      self->out_.pop_front();
                      if (ec) {
                        self->out_.clear();
                        self->waiting_ = 0;
                        self->gone();
                        return;
                      }
                      if (self->session_) self->session_->viewer_caught_up(self->waiting_);
                      self->write_next();
                    });
  }

  void gone() {
    if (session_ && watching_) session_->unwatch(this);
    if (session_ && !watching_) session_->detach(this);
    session_.reset();
  }

  websocket::stream<Stream> ws_;
  ServerContext& context_;
  beast::flat_buffer input_;
  std::shared_ptr<Session> session_;
  std::deque<std::pair<bool, std::string>> out_;
  std::size_t waiting_ = 0;
  bool writing_ = false, closing_ = false, closed_ = false;
  bool watching_ = false;
};

// A teacher's page's event stream (server-sent events): the answer's header,
// then each message of the class feed as it comes, and a comment every
// `heartbeat` that keeps proxies from closing it and ends it once the
// teacher's sign-in has. A browser that does not read has its stream
// closed (the page opens another); one that sends anything, too.
template <class Stream>
class EventStream : public FeedStream, public std::enable_shared_from_this<EventStream<Stream>> {
 public:
  static constexpr std::size_t most_waiting = 64 * 1024;
  static constexpr std::chrono::seconds heartbeat{15};

  EventStream(Stream&& stream, ServerContext& context, std::string teacher)
      : stream_(std::move(stream)), context_(context), teacher_(std::move(teacher)), timer_(stream_.get_executor()) {}

  void start(unsigned version) {
    auto header = std::make_shared<http::response<http::empty_body>>(http::status::ok, version);
    header->set(http::field::server, "wardround-serve");
    header->set(http::field::content_type, "text/event-stream; charset=utf-8");
    header->set(http::field::cache_control, "no-store");
    header->set("X-Content-Type-Options", "nosniff");
    header->set("X-Accel-Buffering", "no");  // a proxy passes each message on at once
    header->keep_alive(false);               // the stream ends with the connection
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*header);
    beast::get_lowest_layer(stream_).expires_after(request_idle_limit);
    // The messages sent meanwhile wait for the header.
    writing_ = true;
    http::async_write_header(stream_, *serializer,
                             [self = this->shared_from_this(), header, serializer](beast::error_code ec, std::size_t) {
                               self->writing_ = false;
                               if (ec) return self->close();
                               self->out_.push_front("retry: 3000\n\n");
                               self->waiting_ += self->out_.front().size();
                               self->write_next();
                               self->watch_peer();
                               self->beat();
                             });
  }

  void send(const std::string& message) override {
    if (closed_) return;
    waiting_ += message.size();
    if (waiting_ > most_waiting) return close();
    out_.push_back(message);
    write_next();
  }
  bool open() const override { return !closed_; }

 private:
  void write_next() {
    if (writing_ || out_.empty() || closed_) return;
    writing_ = true;
    beast::get_lowest_layer(stream_).expires_after(request_idle_limit);
    boost::asio::async_write(stream_, boost::asio::buffer(out_.front()),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               self->writing_ = false;
                               self->waiting_ -= self->out_.front().size();
                               self->out_.pop_front();
                               if (ec) return self->close();
                               self->write_next();
                             });
  }

  // The browser sends nothing on an event stream: a read ends when it
  // closes the connection (or sends something it should not).
  void watch_peer() {
    stream_.async_read_some(boost::asio::buffer(ignored_),
                            [self = this->shared_from_this()](beast::error_code, std::size_t) { self->close(); });
  }

  void beat() {
    timer_.expires_after(heartbeat);
    timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      if (!self->context_.teacher.signed_in(self->teacher_)) return self->close();
      self->send(": still here\n\n");
      self->beat();
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    beast::get_lowest_layer(stream_).close();
  }

  Stream stream_;
  ServerContext& context_;
  std::string teacher_;
  boost::asio::steady_timer timer_;
  std::deque<std::string> out_;
  std::size_t waiting_ = 0;
  std::array<char, 512> ignored_{};
  bool writing_ = false, closed_ = false;
};

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  HttpConnection(Stream&& stream, ServerContext& context) : stream_(std::move(stream)), context_(context) {
    beast::error_code ec;
    const auto peer = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    if (!ec) peer_ = peer.address();
  }

  void run() { read(); }

  Stream& stream() { return stream_; }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(largest_body);
    beast::get_lowest_layer(stream_).expires_after(request_idle_limit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == boost::asio::error::eof) {
      close_stream(stream_);
      return;
    }
    if (ec == http::error::body_limit) {
      context_.status.metrics.refused(Refusal::too_large);
      keep_alive_ = false;
      drain_after_write_ = true;
      write(refusal(http::status::payload_too_large, "Too large", "That request is too large.", 11));
      return;
    }
    if (ec) {
      if (ec != boost::asio::error::operation_aborted) {
        context_.status.metrics.refused(Refusal::bad_request);
        keep_alive_ = false;
        write(refusal(http::status::bad_request, "Bad request", "The server could not read that request.", 11));
      }
      return;
    }
    Request request = parser_->release();
    if (websocket::is_upgrade(request)) {
      Upgrade upgrade;
      try {
        upgrade = check_upgrade(request, context_);
      } catch (const std::exception& error) {
        upgrade.refused = failed_request(error, request.version());
      }
      if (upgrade.refused) {
        keep_alive_ = false;
        write(std::move(*upgrade.refused));
        return;
      }
      std::make_shared<TerminalSocket<Stream>>(std::move(stream_), context_)
          ->accept(std::move(request), std::move(upgrade));
      return;
    }
    if (request.method() == http::verb::get && request.target() == event_stream_path) {
      std::optional<Response> refused;
      try {
        refused = check_event_stream(request, context_);
      } catch (const std::exception& error) {
        refused = failed_request(error, request.version());
      }
      if (refused) {
        keep_alive_ = false;
        write(std::move(*refused));
        return;
      }
      auto events = std::make_shared<EventStream<Stream>>(std::move(stream_), context_, teacher_cookie(request));
      context_.feed->add(events);
      events->start(request.version());
      return;
    }
    keep_alive_ = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    Response res;
    try {
      const Client client = client_of(request, peer_, context_.options);
      if (answer_later(request, context_, client.key, [self = this->shared_from_this(), head](Response later) {
            if (head) later.body().clear();
            self->write(std::move(later));
          }))
        return;
      res = answer(request, context_, client);
    } catch (const std::exception& error) {
      // This request alone fails; the server and every session go on.
      keep_alive_ = false;
      res = failed_request(error, request.version());
    }
    if (head) res.body().clear();
    write(std::move(res));
  }

  void write(Response res) {
    res.keep_alive(keep_alive_);
    auto message = std::make_shared<Response>(std::move(res));
    // The expiry is set again at each piece written: a long answer to a
    // browser that reads it is never cut off half-way.
    paced_write(stream_, message, request_idle_limit, [self = this->shared_from_this()](beast::error_code ec) {
      if (!ec && self->drain_after_write_) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        drain_then_close(self, beast::get_lowest_layer(self->stream_), largest_body * 256);
        return;
      }
      if (ec || !self->keep_alive_) {
        close_stream(self->stream_);
        return;
      }
      self->read();
    });
  }

  Stream stream_;
  ServerContext& context_;
  boost::asio::ip::address peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keep_alive_ = false;
  bool drain_after_write_ = false;
};

}  // namespace serve
