// Every input a fuzz target ever failed on (tests/regressions/<target>/),
// and the seeds of the fuzz corpora, run through the same checks as the
// fuzz targets, in the ordinary build and under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../fuzz/checker_output_check.h"
#include "../../fuzz/fact_file_check.h"
#include "../../fuzz/front_token_check.h"
#include "../../fuzz/key_decoder_check.h"
#include "../../fuzz/paint_picture_check.h"
#include "../../fuzz/records_readers_check.h"
#include "../../fuzz/text_file_check.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = fs::path(WARDROUND_TESTS_DIR).parent_path();

struct Target {
  const char* name;
  fuzz_checks::Problem (*check)(std::string_view);
};
const Target targets[] = {
    {"fact_file", fuzz_checks::check_fact_file},
    {"text_file", fuzz_checks::check_text_file},
    {"key_decoder", fuzz_checks::check_key_decoder},
    {"front_token", fuzz_checks::check_front_token},
    {"paint_picture", fuzz_checks::check_paint_picture},
    {"checker_output", fuzz_checks::check_checker_output},
    {"records_readers", fuzz_checks::check_records_readers},
};

struct Input {
  const Target* target;
  fs::path file;
};

std::vector<Input> all_inputs() {
  std::vector<Input> inputs;
  for (const Target& target : targets)
    for (const fs::path& dir :
         {source_dir / "tests/regressions" / target.name, source_dir / "fuzz/corpus" / target.name})
      if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
          if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            inputs.push_back({&target, entry.path()});
  return inputs;
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void PrintTo(const Input& input, std::ostream* out) { *out << input.file.string(); }

struct FuzzInput : ::testing::TestWithParam<Input> {};

TEST_P(FuzzInput, PassesItsTargetsCheck) {
  const Input& input = GetParam();
  EXPECT_EQ(input.target->check(read_bytes(input.file)), "") << input.file;
}

std::string input_name(const ::testing::TestParamInfo<Input>& info) {
  const bool regression = info.param.file.parent_path().parent_path().filename() == "regressions";
  std::string name = std::string(info.param.target->name) + (regression ? "_regression_" : "_seed_") +
                     info.param.file.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, FuzzInput, ::testing::ValuesIn(all_inputs()), input_name);

// The regression inputs must stay where this test looks for them.
TEST(FuzzRegressions, AreFound) {
  EXPECT_TRUE(fs::is_directory(source_dir / "tests/regressions/key_decoder"));
  EXPECT_TRUE(fs::is_directory(source_dir / "fuzz/corpus/fact_file"));
}

}  // namespace
