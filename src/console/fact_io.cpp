#include "console/fact_io.h"

#include "base/fatal_error.h"
#include "kb/charset.h"
#include "kb/fact_file.h"

namespace console {

void load_facts(Console& con, kb::FactStore& store, kb::Group group, const std::string& file_name) {
  base::naming_the_file(file_name, [&] {
    // A file of plain ASCII, as large generated files are, is read piece by
    // piece and never held whole. At the first byte beyond ASCII the facts
    // read so far are taken back and the file is read whole, since only the
    // whole file tells which character set it is in.
    kb::FactFileReader reader(group, store, file_name);
    bool plain = true;
    con.read_file_pieces(file_name, [&](std::string_view piece) {
      plain = kb::plain_ascii(piece);
      if (plain) reader.add(piece);
      return plain;
    });
    if (plain) return reader.finish();
    reader.undo();
    kb::parse_facts(kb::to_pc_charset(con.read_file(file_name)), group, store, file_name);
  });
}

void save_facts(Console& con, const kb::FactStore& store, kb::Group group, const std::string& file_name) {
  con.write_file(file_name, kb::format_facts(group, store));
}

}  // namespace console
