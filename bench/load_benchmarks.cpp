// Loading the 200,000-fact case file: load_facts as the program calls it
// (file read, character set, parse), and the parse alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/file_platform.h"
#include "bench/inputs.h"
#include "console/console.h"
#include "console/fact_io.h"
#include "kb/fact_file.h"

namespace {

const std::string& fact_data() {
  static const std::string data = bench::fact_file();
  return data;
}

// As the program pays for it on every pass: the part's facts loaded into
// case_db, and the group emptied again before the next pass.
template <class Load>
void time_loads(benchmark::State& state, Load load) {
  kb::FactStore facts;
  for (auto _ : state) {
    load(facts);
    benchmark::DoNotOptimize(facts.all<kb::means>().size());
    facts.retract_all(kb::Group::case_db);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fact_data().size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bench::fact_count));
}

void BM_LoadFacts200k(benchmark::State& state) {
  // The generated file, in the directory the benchmarks run in.
  bench::FilePlatform platform(".");
  console::Console con(platform);
  time_loads(state,
             [&](kb::FactStore& facts) { console::load_facts(con, facts, kb::Group::case_db, "FACTS200K.DBA"); });
}
BENCHMARK(BM_LoadFacts200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ParseFacts200k(benchmark::State& state) {
  const std::string& data = fact_data();
  time_loads(state, [&](kb::FactStore& facts) { kb::parse_facts(data, kb::Group::case_db, facts, "FACTS200K.DBA"); });
}
BENCHMARK(BM_ParseFacts200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

namespace {

// Emptying case_db of the 200,000 facts alone, as the main loop does at
// the start of every pass; only that is timed.
void BM_EmptyCaseGroup200k(benchmark::State& state) {
  const std::string& data = fact_data();
  kb::FactStore facts;
  for (auto _ : state) {
    kb::parse_facts(data, kb::Group::case_db, facts, "FACTS200K.DBA");
    const auto start = std::chrono::steady_clock::now();
    facts.retract_all(kb::Group::case_db);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
// A fixed count: each emptying takes a fraction of the load before it, so
// timing enough of them by the clock would load for minutes.
BENCHMARK(BM_EmptyCaseGroup200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

}  // namespace
