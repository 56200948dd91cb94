// The programs wardround-serve runs are found beside it by default, as
// make install and the package put them.
#pragma once

#include <string>

namespace serve {

// NAME in the directory of this running program (NAME alone when that
// cannot be told).
std::string beside_this_program(const std::string& name);

}  // namespace serve
