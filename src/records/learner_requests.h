// A learner's requests about their data: a copy of everything kept of
// them (access), and its removal (erasure). Both cover the records
// database and, given a server's data directory, the learner's entry in
// its index and their directory (their printouts and installation).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "records/record_store.h"

namespace records {

// The pid of a process whose working directory is `dir` (the learner's
// program, playing now), or 0 when there is none.
int process_playing_in(const std::filesystem::path& dir);

// Everything kept of the learner named exactly `learner`, as one JSON
// object: their records with orders and charts, their index entry and
// every file of their directory (as text, or base64 when not UTF-8).
// False (with `error`) when nothing is known of them or something could
// not be read.
bool export_learner(RecordStore& store, const std::string& learner, const std::optional<std::filesystem::path>& data,
                    std::ostream& out, std::string& error);

// Removes every record of the learner, then (with `data`) their index
// entry and directory; refused while their program is playing, since it
// would write again. What was removed is said on `out`. False (with
// `error`) when nothing is known of them or a step failed; a step that
// fails leaves what comes after it untouched.
bool erase_learner(RecordStore& store, const std::string& learner, const std::optional<std::filesystem::path>& data,
                   std::ostream& out, std::string& error);

// A learner who lost their resume code: the code is forgotten in the
// class's list in `store` and (with `data`) in a server's index, and their
// next sign-in gives them a new one. False (with `error`) when neither
// knows the learner or one cannot be written.
bool forget_resume_code(RecordStore* store, const std::optional<std::filesystem::path>& data,
                        const std::string& learner, std::ostream& out, std::string& error);

}  // namespace records
