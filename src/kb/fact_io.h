// Loading a fact file into a group and saving a group, through the console's
// file access.
#pragma once

#include <string>

#include "console/console.h"
#include "kb/fact_store.h"

namespace kb {

void load_facts(console::Console& con, FactStore& store, Group group, const std::string& file_name);
void save_facts(console::Console& con, const FactStore& store, Group group, const std::string& file_name);

}  // namespace kb
