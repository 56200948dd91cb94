#include "records/table_output.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace records {

namespace {

std::size_t display_width(const std::string& text) {
  // Continuation bytes of UTF-8 take no column of their own.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_number(const std::string& cell) {
  std::size_t digits = cell.size() > 1 && cell[0] == '-' ? 1 : 0;
  if (digits == cell.size()) return false;
  for (; digits < cell.size(); ++digits)
    if (!std::isdigit(static_cast<unsigned char>(cell[digits])) && cell[digits] != '.') return false;
  return true;
}

std::string csv_cell(const std::string& cell) {
  std::string text = cell;
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos && !is_number(text))
    text = "'" + text;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void write_csv_row(const std::vector<std::string>& cells, std::ostream& out) {
  for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << csv_cell(cells[i]);
  out << "\r\n";
}

std::string printable(const std::string& text) {
  // Read as UTF-8: C0 controls, DEL and the C1 controls (U+0080 to U+009F,
  // among them U+009B, which a terminal takes for CSI) become "?", and so
  // does every byte that is not part of a well-formed character.
  std::string shown;
  shown.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4, code = lead & 0x07u;
    }
    bool whole = length > 0;
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = continuation(i + k);
      if (whole) code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if (whole && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                  (length == 4 && (code < 0x10000 || code > 0x10FFFF))))
      whole = false;
    if (!whole) {
      shown += '?';
      ++i;
      continue;
    }
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      shown += '?';
    else
      shown.append(text, i, length);
    i += length;
  }
  return shown;
}

void write_text_table(const Table& table, std::ostream& out) {
  std::vector<std::size_t> widths(table.headers.size(), 0);
  auto widen = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], display_width(printable(cells[i])));
  };
  widen(table.headers);
  for (const auto& row : table.rows) widen(row);
  auto write_row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
      const std::string cell = printable(cells[i]);
      line += cell;
      if (i + 1 < cells.size()) line += std::string(widths[i] - display_width(cell) + 2, ' ');
    }
    out << line << '\n';
  };
  write_row(table.headers);
  for (const auto& row : table.rows) write_row(row);
}

void write_csv_table(const Table& table, std::ostream& out) {
  write_csv_row(table.headers, out);
  for (const auto& row : table.rows) write_csv_row(row, out);
}

}  // namespace records
