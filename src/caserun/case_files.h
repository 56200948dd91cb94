// Loading one part of a case: its fact file and both text files.
#pragma once

#include <string>

#include "console/session.h"

namespace caserun {

using console::Session;

// "31" for case 3, part 1: the case number followed by the part number.
std::string file_number(int case_no, int part);

// The fact file of the part the progress fact names, e.g. "CASE31.DBA".
std::string case_file_name(const kb::FactStore& facts);

// Opens the chart windows, shows the loading notice with the cursor hidden,
// and reads CASE<n>.DBA, TEXT<n>.TXT and TEXTALL.TXT.
void load_case_part(Session& s);

// Reads one text file into the text store.
void read_text_file(Session& s, const std::string& file_name);

}  // namespace caserun
