#include "serve/web_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace serve {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t largest_answer = 1024 * 1024;

// The exchange on a connected stream, each step within the time left.
template <typename Stream>
WebAnswer exchange(Stream& stream, const WebRequest& request) {
  http::request<http::string_body> message{request.method == "POST" ? http::verb::post : http::verb::get,
                                           request.address.target, 11};
  const bool usual_port = request.address.port == (request.address.tls ? "443" : "80");
  const std::string& host = request.address.host;
  message.set(http::field::host, (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                                     (usual_port ? "" : ":" + request.address.port));
  message.set(http::field::user_agent, "wardround-serve");
  for (const auto& [name, value] : request.headers) message.set(name, value);
  if (request.method == "POST") message.body() = request.body;
  message.prepare_payload();
  http::write(stream, message);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(largest_answer);
  parser.header_limit(64 * 1024);
  http::read(stream, buffer, parser);
  WebAnswer answer;
  answer.status = static_cast<int>(parser.get().result_int());
  answer.body = std::move(parser.get().body());
  answer.content_type = std::string(parser.get()[http::field::content_type]);
  // Every Link header, joined as one list (RFC 8288 allows several).
  const auto links = parser.get().equal_range(http::field::link);
  for (auto field = links.first; field != links.second; ++field)
    answer.link += (answer.link.empty() ? "" : ", ") + std::string(field->value());
  return answer;
}

}  // namespace

WebAnswer fetch(const WebRequest& request) {
  try {
    asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream plain(io);
    plain.expires_after(request.time_limit);
    const auto endpoints = resolver.resolve(request.address.host, request.address.port);
    plain.connect(endpoints);
    if (!request.address.tls) {
      WebAnswer answer = exchange(plain, request);
      beast::error_code ignored;
      plain.socket().shutdown(tcp::socket::shutdown_both, ignored);
      return answer;
    }
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_default_verify_paths();
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1);
    beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), tls);
    // The name the certificate must carry, and the name sent for it (SNI).
    secure.set_verify_callback(asio::ssl::host_name_verification(request.address.host));
    // SSL_set_tlsext_host_name, whose macro casts in the old style.
    if (!SSL_ctrl(secure.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                  const_cast<char*>(request.address.host.c_str())))
      return {0, "", "cannot name the host for TLS", "", ""};
    secure.handshake(asio::ssl::stream_base::client);
    WebAnswer answer = exchange(secure, request);
    beast::error_code ignored;
    secure.shutdown(ignored);
    return answer;
  } catch (const std::exception& error) {
    return {0, "", request.address.origin() + ": " + error.what(), "", ""};
  }
}

}  // namespace serve
