// Each attempt's own name: a random UUID (version 4), made by the program
// that plays the part, so its record can be written again (after a failed
// write, or with more of the part) without making a second one.
#pragma once

#include <string>

namespace records {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower-case hexadecimal.
std::string new_attempt_name();

}  // namespace records
