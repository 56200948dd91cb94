/*
 * Passes whole files between the console and the fact parser or formatter.
 */
#include "kb/fact_io.h"

#include "kb/charset.h"
#include "kb/fact_file.h"

namespace kb {

void load_facts(console::Console& con, FactStore& store, Group group, const std::string& file_name) {
  // The group is not emptied first, so loading a file twice doubles its facts.
  parse_facts(to_pc_charset(con.read_file(file_name)), group, store, file_name);
}

void save_facts(console::Console& con, const FactStore& store, Group group, const std::string& file_name) {
  con.write_file(file_name, format_facts(group, store));
}

}  // namespace kb
