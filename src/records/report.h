// The reports of wardround-report, built from the records and written as
// text or CSV, and the xAPI statements as JSON lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "records/class_report.h"
#include "records/play_record.h"

namespace records {

enum class Format { text, csv };

void write_class_report(const std::vector<Play>& plays, Format format, std::ostream& out);
// The same table from the summaries of learners on parts.
void write_class_rows(const std::vector<ClassRow>& rows, Format format, std::ostream& out);
// The class table as CSV a row at a time, as the summaries are read: the
// header line, then each row.
void write_class_csv_header(std::ostream& out);
void write_class_csv_row(const ClassRow& row, std::ostream& out);
// Returns false when nobody has finished that part.
// `offered`: every order the part offers, so those nobody gave are listed.
bool write_part_report(const std::vector<Play>& plays, int case_no, int part_no, Format format, std::ostream& out,
                       const std::vector<OrderRecord>& offered = {});
// The same from a part's summary.
bool write_part_summary(const PartSummary& summary, Format format, std::ostream& out);
// Returns false when the learner has no records.
bool write_learner_report(const std::vector<Play>& plays, const std::string& learner, Format format, std::ostream& out);
// Every statement of every play (records::XapiWriter), one a line.
void write_xapi_statements(const std::vector<Play>& plays, const std::string& base, std::ostream& out);

}  // namespace records
