// Writes an HTTP response a piece at a time, the connection's expiry set
// afresh before each piece: a long answer (a big table, a download) to a
// browser that keeps reading arrives whole however long it takes, while a
// browser that stops reading is dropped `idle` after its last progress.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <utility>

namespace serve {

namespace paced_write_detail {

template <class Stream, class Body, class Done>
struct PacedWrite : std::enable_shared_from_this<PacedWrite<Stream, Body, Done>> {
  PacedWrite(Stream& to, std::shared_ptr<boost::beast::http::response<Body>> answer,
             std::chrono::steady_clock::duration idle_limit, Done then)
      : stream(to), message(std::move(answer)), serializer(*message), idle(idle_limit), done(std::move(then)) {}

  void next() {
    boost::beast::get_lowest_layer(stream).expires_after(idle);
    boost::beast::http::async_write_some(stream, serializer,
                                         [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                                           if (!ec && !self->serializer.is_done()) return self->next();
                                           self->done(ec);
                                         });
  }

  Stream& stream;
  std::shared_ptr<boost::beast::http::response<Body>> message;
  boost::beast::http::response_serializer<Body> serializer;
  std::chrono::steady_clock::duration idle;
  Done done;
};

}  // namespace paced_write_detail

// `done(error_code)` is called once, when the whole response is written or
// the write failed (beast::error::timeout when no piece went for `idle`).
template <class Stream, class Body, class Done>
void paced_write(Stream& stream, std::shared_ptr<boost::beast::http::response<Body>> message,
                 std::chrono::steady_clock::duration idle, Done done) {
  std::make_shared<paced_write_detail::PacedWrite<Stream, Body, Done>>(stream, std::move(message), idle,
                                                                       std::move(done))
      ->next();
}

}  // namespace serve
