#include "records/part_sets.h"

namespace records {

std::optional<std::vector<std::string>> sets_with_part(RecordStore& store, int case_no, int part_no,
                                                       std::string& error) {
  const auto parts = store.part_titles(error);
  if (!parts) return std::nullopt;
  std::vector<std::string> sets;
  for (const auto& part : *parts)
    if (part.case_no == case_no && part.part_no == part_no) sets.push_back(part.case_set);
  return sets;
}

}  // namespace records
