// wardround-report: what the records say, for a teacher or a learning
// record store.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "records/learner_requests.h"
#include "records/part_sets.h"
#include "records/record_store.h"
#include "records/report.h"
#include "records/table_output.h"
#include "records/xapi_export.h"

namespace {

constexpr const char* usage =
    "usage: wardround-report --db DB [--csv] REPORT\n"
    "  DB is a SQLite file or a postgresql:// URI. REPORT is one of\n"
    "  --class               every learner on every part: attempts, best and last score, rating\n"
    "  --part CASE PART      the score distribution, and each order: how many gave it, mean scores\n"
    "  --learner NAME        one learner's history, with each chart\n"
    "  --xapi [--xapi-base IRI]  every attempt as xAPI statements (initialized, responded for each\n"
    "                        order, completed or terminated), one JSON object a line\n"
    "                        (IRI default https://wardround.invalid)\n"
    "  --export-learner NAME [--data DIR]  everything kept of one learner, as JSON: their records\n"
    "                        and, with wardround-serve's --data DIR, every file of their directory\n"
    "  --erase-learner NAME [--data DIR]   removes one learner's records and, with --data DIR,\n"
    "                        their directory and their place in the class (refused while they play)\n"
    "  --forget-resume-code NAME --data DIR  a learner who lost their resume code is given a new\n"
    "                        one at their next sign-in (tell only them: anyone may sign in first);\n"
    "                        in DB too, by default the server's own DIR/records.db\n"
    "  --case-set NAME       with --class, --part, --learner or --xapi: only the records of that\n"
    "                        case set (wardround-serve's --cases NAME=DIR; \"\" for records of none)\n"
    "  -h, --help            show this text\n"
    "  -V, --version         show the version\n"
    "The records are made by wardround --record and wardround-serve; a DB that does not exist is\n"
    "an error, never made here.\n";

struct Options {
  std::string db, report, learner, xapi_base = "https://wardround.invalid";
  std::optional<std::filesystem::path> data;
  std::optional<std::string> case_set;
  int case_no = 0, part_no = 0;
  bool csv = false;
};

std::optional<int> small_number(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::atoi(text.c_str());
}

std::optional<Options> parse(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--db") {
      auto db = value();
      if (!db) return std::nullopt;
      options.db = *db;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--class" || arg == "--xapi") {
      options.report = arg;
    } else if (arg == "--xapi-base") {
      auto base = value();
      if (!base || base->empty()) return std::nullopt;
      options.xapi_base = *base;
      while (options.xapi_base.size() > 1 && options.xapi_base.back() == '/') options.xapi_base.pop_back();
    } else if (arg == "--case-set") {
      auto set = value();
      if (!set) return std::nullopt;
      options.case_set = *set;
    } else if (arg == "--data") {
      auto dir = value();
      if (!dir || dir->empty()) return std::nullopt;
      options.data = *dir;
    } else if (arg == "--learner" || arg == "--export-learner" || arg == "--erase-learner" ||
               arg == "--forget-resume-code") {
      auto name = value();
      if (!name) return std::nullopt;
      options.report = arg;
      options.learner = *name;
    } else if (arg == "--part") {
      auto case_no = value(), part_no = value();
      if (!case_no || !part_no || !small_number(*case_no) || !small_number(*part_no)) return std::nullopt;
      options.report = arg;
      options.case_no = *small_number(*case_no);
      options.part_no = *small_number(*part_no);
    } else {
      return std::nullopt;
    }
  }
  if (options.report.empty() || (options.db.empty() && options.report != "--forget-resume-code")) return std::nullopt;
  if (options.data && options.report != "--export-learner" && options.report != "--erase-learner" &&
      options.report != "--forget-resume-code")
    return std::nullopt;
  if (options.report == "--forget-resume-code" && !options.data) return std::nullopt;
  if (options.case_set && options.report != "--class" && options.report != "--part" && options.report != "--learner" &&
      options.report != "--xapi")
    return std::nullopt;
  return options;
}

// Readers of the xAPI export at once: it goes as fast as its reading, and
// half the cores (at most six) take it well past 100,000 attempts a second
// while leaving a shared server the rest.
int export_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores / 2, 1u, 6u));
}

bool is_database_uri(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    std::cout << "wardround-report " WARDROUND_VERSION "\n";
    return 0;
  }
  const auto options = parse(args);
  if (!options) {
    std::cerr << usage;
    return 2;
  }
  if (options->report == "--forget-resume-code") {
    std::string error;
    // The server's own records file unless another is named.
    const std::string db = options->db.empty() ? (*options->data / "records.db").string() : options->db;
    std::unique_ptr<records::RecordStore> store;
    if (is_database_uri(db) || std::filesystem::is_regular_file(db)) {
      store = records::open_record_store(db, error);
      if (!store) {
        std::cerr << "wardround-report: cannot open the records: " << records::printable(error) << '\n';
        return 2;
      }
    } else if (!options->db.empty()) {
      std::cerr << "wardround-report: no records database at " << records::printable(db) << '\n';
      return 2;
    }
    const bool done = records::forget_resume_code(store.get(), options->data, options->learner, std::cout, error);
    if (!done) std::cerr << "wardround-report: " << records::printable(error) << '\n';
    return done ? 0 : 1;
  }
  // Opening a SQLite file makes it when it is missing: a mistyped name
  // would report an empty class and leave an empty database behind.
  if (!is_database_uri(options->db) && !std::filesystem::is_regular_file(options->db)) {
    std::cerr << "wardround-report: no records database at " << records::printable(options->db)
              << " (wardround --record and wardround-serve make it)\n";
    return 2;
  }
  if (options->data && !std::filesystem::is_directory(*options->data)) {
    std::cerr << "wardround-report: no data directory at " << records::printable(options->data->string()) << '\n';
    return 2;
  }
  std::string error;
  auto store = records::open_record_store(options->db, error);
  if (store && (options->report == "--export-learner" || options->report == "--erase-learner")) {
    const bool done = options->report == "--export-learner"
                          ? records::export_learner(*store, options->learner, options->data, std::cout, error)
                          : records::erase_learner(*store, options->learner, options->data, std::cout, error);
    if (!done) std::cerr << "wardround-report: " << records::printable(error) << '\n';
    return done ? 0 : 1;
  }
  auto unreadable = [&] {
    std::cerr << "wardround-report: cannot read the records: " << records::printable(error) << '\n';
    return 2;
  };
  if (!store) return unreadable();
  // Each report asks the database only for what it shows; the class and
  // part tables come from the summaries kept as plays are written, and the
  // long exports are written a record at a time.
  const auto format = options->csv ? records::Format::csv : records::Format::text;
  if (options->report == "--class") {
    records::ClassQuery rows_wanted;
    rows_wanted.case_set = options->case_set;
    if (format == records::Format::csv) {
      records::write_class_csv_header(std::cout);
      if (!store->each_class_row(
              rows_wanted, [](records::ClassRow&& row) { records::write_class_csv_row(row, std::cout); }, error))
        return unreadable();
    } else {
      std::vector<records::ClassRow> rows;
      if (!store->each_class_row(
              rows_wanted, [&](records::ClassRow&& row) { rows.push_back(std::move(row)); }, error))
        return unreadable();
      records::write_class_rows(rows, format, std::cout);
    }
  } else if (options->report == "--xapi") {
    records::XapiExport job;
    job.filter.case_set = options->case_set;
    job.base = options->xapi_base;
    job.threads = export_threads();
    const auto open = [&](std::string& why) { return records::open_record_store(options->db, why); };
    bool written = true;
    const auto write = [&](std::string_view text) {
      written = static_cast<bool>(std::cout.write(text.data(), static_cast<std::streamsize>(text.size())));
      return written;
    };
    const bool exported = records::export_xapi(job, open, write, error);
    if (!written || !std::cout.flush()) {
      std::cerr << "wardround-report: the statements could not be written\n";
      return 1;
    }
    if (!exported) return unreadable();
  } else if (options->report == "--part") {
    // Without --case-set, the one set that has the part.
    std::string set;
    if (options->case_set) {
      set = *options->case_set;
    } else {
      const auto sets = records::sets_with_part(*store, options->case_no, options->part_no, error);
      if (!sets) return unreadable();
      if (sets->size() > 1) {
        std::string names;
        for (const auto& name : *sets) names += (names.empty() ? "" : ", ") + name;
        std::cerr << "wardround-report: part " << options->case_no << "-" << options->part_no
                  << " is in several case sets (" << records::printable(names) << "): name one with --case-set\n";
        return 2;
      }
      if (!sets->empty()) set = sets->front();
    }
    const auto tallies = store->part_tallies(set, options->case_no, options->part_no, error);
    if (!tallies) return unreadable();
    const auto offered = store->offered_orders(set, options->case_no, options->part_no, error);
    if (!offered) return unreadable();
    auto summary = records::part_summary(*tallies, options->case_no, options->part_no, *offered);
    summary.case_set = set;
    if (!records::write_part_summary(summary, format, std::cout)) {
      std::cerr << "wardround-report: nobody has finished part " << options->case_no << "-" << options->part_no << '\n';
      return 1;
    }
  } else {
    records::PlayFilter filter;
    filter.learner = options->learner;
    filter.case_set = options->case_set;
    const auto plays = store->plays(filter, error);
    if (!plays) return unreadable();
    if (!records::write_learner_report(*plays, options->learner, format, std::cout)) {
      std::cerr << "wardround-report: no records of " << records::printable(options->learner) << '\n';
      return 1;
    }
  }
  return 0;
}
