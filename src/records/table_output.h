// The report's tables, as aligned text for a terminal or as CSV for a
// spreadsheet. Text from learners and case files is made harmless for both.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace records {

struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// Columns padded to their widest cell (counting UTF-8 characters); control
// characters shown as "?", so no cell can drive the terminal.
void write_text_table(const Table& table, std::ostream& out);

// RFC 4180: every cell quoted where it must be, CR LF line ends. A text
// cell that a spreadsheet would take for a formula (=, +, -, @) gets a
// leading apostrophe; numbers are left as they are.
void write_csv_table(const Table& table, std::ostream& out);
// One row of such a table, for a table written as its rows are read.
void write_csv_row(const std::vector<std::string>& cells, std::ostream& out);

// A text safe to print on a terminal: controls (C0, DEL, C1) and bytes
// that are not UTF-8 as "?".
std::string printable(const std::string& text);

}  // namespace records
