#include "app/options.h"

#include <charconv>
#include <cstring>

namespace app {

namespace {

using Values = std::vector<std::string>;

struct OptionRow {
  const char* name;         // after "--"
  char letter;              // after "-", or 0
  const char* value_names;  // shown in --help, one word per value; "" when it takes none
  const char* help;
  // Sets the option from its values; false and a message when they are wrong.
  bool (*apply)(Options&, const Values&, std::string& error);
};

std::size_t value_count(const OptionRow& row) {
  std::size_t count = 0;
  for (const char* p = row.value_names; *p; ++p)
    if (*p != ' ' && (p == row.value_names || p[-1] == ' ')) ++count;
  return count;
}

bool number_of(const std::string& text, int lowest, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  return fault == std::errc() && stop == end && value >= lowest && value <= 32767;
}

// An option of one text that may not be empty.
template <std::string Options::*field, const char* empty_message>
bool set_text(Options& o, const Values& v, std::string& error) {
  if (v[0].empty()) {
    error = empty_message;
    return false;
  }
  o.*field = v[0];
  return true;
}
constexpr char no_directory[] = "--cases needs a directory";
constexpr char no_database[] = "--record needs a database";
constexpr char no_name[] = "--learner needs a name";
constexpr char no_set_name[] = "--case-set needs a name";

const OptionRow rows[] = {
    {"cases", 0, "DIR", "read the case set from DIR; INSTALL.DBA and the printout stay in the current directory",
     set_text<&Options::cases_dir, no_directory>},
    {"play", 0, "CASE PART", "start at that part of that case, without the title screens and the catalogue",
     [](Options& o, const Values& v, std::string& error) {
       CasePart part;
       if (!number_of(v[0], 0, part.case_no) || !number_of(v[1], 1, part.part)) {
         error = "--play needs a case number (0 or more) and a part number (1 or more)";
         return false;
       }
       o.play = part;
       return true;
     }},
    {"no-titles", 0, "", "start at the catalogue, without the title screens and their waits",
     [](Options& o, const Values&, std::string&) { return o.no_titles = true; }},
    {"no-editors", 0, "", "the way out ends the program: no exit menu, no editor, no shell",
     [](Options& o, const Values&, std::string&) { return o.no_editors = true; }},
    {"record", 0, "DB", "keep a record of every part played in DB: a SQLite file, or a postgresql:// URI",
     set_text<&Options::record_db, no_database>},
    {"learner", 0, "NAME", "the learner's name in the records (the login name when not given)",
     set_text<&Options::learner, no_name>},
    {"case-set", 0, "NAME", "the case set's name in the records (a server of several sets gives it)",
     set_text<&Options::case_set, no_set_name>},
    {"help", 'h', "", "show this help and end", [](Options& o, const Values&, std::string&) { return o.help = true; }},
    {"version", 'V', "", "show the version and end",
     [](Options& o, const Values&, std::string&) { return o.version = true; }},
};

const OptionRow* find_row(const std::string& argument) {
  for (const OptionRow& row : rows) {
    if (argument == std::string("--") + row.name) return &row;
    if (row.letter && argument.size() == 2 && argument[0] == '-' && argument[1] == row.letter) return &row;
  }
  return nullptr;
}

}  // namespace

std::optional<Options> parse_options(int argc, const char* const* argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    Values values;
    // --name=value for an option of one value.
    if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      values.push_back(argument.substr(equals + 1));
      argument.erase(equals);
    }
    const OptionRow* row = find_row(argument);
    if (!row) {
      if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
        error = "unknown option " + argument;
        return std::nullopt;
      }
      options.other_arguments.emplace_back(argv[i]);  // asks the installation questions again
      continue;
    }
    const std::size_t wanted = value_count(*row);
    if (!values.empty() && wanted != 1) {
      error = argument + " takes " + (wanted == 0 ? std::string("no value") : std::to_string(wanted) + " values");
      return std::nullopt;
    }
    while (values.size() < wanted) {
      if (++i >= argc) {
        error = argument + " needs " + row->value_names;
        return std::nullopt;
      }
      values.emplace_back(argv[i]);
    }
    if (!row->apply(options, values, error)) return std::nullopt;
  }
  return options;
}

std::string option_help() {
  std::string text;
  for (const OptionRow& row : rows) {
    std::string left = row.letter ? std::string("-") + row.letter + ", " : std::string("    ");
    left += std::string("--") + row.name;
    if (*row.value_names) left += std::string(" ") + row.value_names;
    if (left.size() < 24) left.resize(24, ' ');
    text += "  " + left + " " + row.help + "\n";
  }
  return text;
}

}  // namespace app
