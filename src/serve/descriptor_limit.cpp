#include "serve/descriptor_limit.h"

namespace serve {

namespace {
// The soft limit the server was started with; 0 until it was raised.
rlim_t soft_limit_before = 0;

std::string limit_text(rlim_t limit) { return limit == RLIM_INFINITY ? "unlimited" : std::to_string(limit); }
}  // namespace

DescriptorLimit raise_descriptor_limit() {
  rlimit limits{};
  if (::getrlimit(RLIMIT_NOFILE, &limits) != 0) return {};
  DescriptorLimit result{limits.rlim_cur, limits.rlim_cur};
  if (limits.rlim_cur == limits.rlim_max) return result;
  const rlim_t before = limits.rlim_cur;
  limits.rlim_cur = limits.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limits) != 0) return result;
  soft_limit_before = before;
  result.now = limits.rlim_max;
  return result;
}

std::string descriptor_limit_text(const DescriptorLimit& limit) {
  if (limit.now == limit.before) return "open descriptors limited to " + limit_text(limit.now) + " (the hard limit)";
  return "open descriptors limit raised from " + limit_text(limit.before) + " to " + limit_text(limit.now) +
         " (the hard limit)";
}

void restore_descriptor_limit_in_child() {
  if (soft_limit_before == 0) return;
  rlimit limits{};
  if (::getrlimit(RLIMIT_NOFILE, &limits) != 0) return;
  limits.rlim_cur = soft_limit_before;
  ::setrlimit(RLIMIT_NOFILE, &limits);
}

}  // namespace serve
