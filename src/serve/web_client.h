// A blocking HTTP client for the learning platforms' endpoints (their keys,
// their token and score services), for the work pool's threads, never the
// I/O thread. TLS with the system's certificate authorities and the name
// checked; every step has a time limit and the answer a size limit.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "serve/web_address.h"

namespace serve {

struct WebRequest {
  std::string method = "GET";  // GET or POST
  WebAddress address;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with POST
  std::chrono::seconds time_limit{10};
};

struct WebAnswer {
  int status = 0;     // 0 when no answer came
  std::string body;   // at most 1 MiB
  std::string error;  // why no answer came
  std::string content_type;
  std::string link;  // the Link headers (a paged answer names its next page there)
};

WebAnswer fetch(const WebRequest& request);

}  // namespace serve
