// The catalogue (MEDCASE.DBA) and the files it makes the program open.
#pragma once

#include <string>
#include <vector>

#include "app/checker/source_files.h"

namespace checker {

// One part of a case in the catalogue.
struct PartRef {
  int case_no = 0;
  int part = 0;
  std::string title;
  int catalogue_line = 1;
  std::string number;  // the file number: case then part, "31"
  std::string fact_file() const { return "CASE" + number + ".DBA"; }
  std::string text_file() const { return "TEXT" + number + ".TXT"; }
};

struct Catalogue {
  FactFile file;
  std::vector<PartRef> parts;  // of the entries the catalogue shows, in order
};

Catalogue check_catalogue(const std::string& dir, Report& report);

}  // namespace checker
