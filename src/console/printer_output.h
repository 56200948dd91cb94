// Where printouts go on Linux, chosen by the user's WARDROUND_PRINTER:
// unset or empty, appended to PRINTOUT.TXT in the current directory; "|cmd",
// piped to cmd through /bin/sh (for example "|lpr"); anything else, appended
// to that file. The PC characters become UTF-8; line ends and form feeds
// stay as they are.
#pragma once

#include <string>

namespace console {

constexpr const char* default_printout_file = "PRINTOUT.TXT";

// Sends one printout to the destination `setting` names (null: unset).
// False with a short cause when it could not be delivered whole.
bool send_printout(const char* setting, const std::string& bytes, std::string& error);

}  // namespace console
