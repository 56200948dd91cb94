#include "serve/fault_point.h"

#include <stdexcept>
#include <string>

namespace serve {

#ifdef WARDROUND_FAULT_POINTS
void fault_point(std::string_view where, std::string_view detail) {
  if (detail.find("wardround-fault") != std::string_view::npos)
    throw std::runtime_error("a fault made on purpose at " + std::string(where));
}
#endif

}  // namespace serve
