// The xAPI statements of one attempt as records::XapiWriter writes them,
// in one thread: the writing half of wardround-report --xapi (the other
// half is reading the records).
#include <benchmark/benchmark.h>

#include <string>

#include "records/play_record.h"
#include "records/xapi.h"

namespace {

// An attempt like those of the bundled cases: 32 orders given, 12 implied
// by the rules, and a score.
records::Play an_attempt() {
  records::Play play;
  play.id = 100;
  play.attempt = "6f1c2d3e-0000-4000-8000-000000000100";
  play.start = {"learner1", 0, 1, "Acute chest pain", "part 1 of 3", "2023-11-15T00:45:20Z"};
  play.end.ended_at = "2023-11-15T00:55:20Z";
  play.end.outcome = records::Outcome::finished;
  play.end.score = 100;
  play.end.rating = "excellent";
  for (int i = 0; i < 44; ++i) {
    const std::string n = std::to_string(i);
    if (i % 11 < 3)
      play.end.orders.push_back({{"Flag", "Implied" + n}, "Implied " + n, "", true});
    else
      play.end.orders.push_back({{"History", "Hx_item" + n, "Answer" + n},
                                 "The pain: onset, character and course " + n,
                                 "2026-01-05T12:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60) + "Z",
                                 false});
  }
  return play;
}

void BM_XapiStatements(benchmark::State& state) {
  const records::Play play = an_attempt();
  records::XapiWriter writer("https://wardround.invalid");
  std::string lines;
  std::int64_t statements = 0;
  for (auto _ : state) {
    lines.clear();
    writer.append_statements(play, lines);
    benchmark::DoNotOptimize(lines.data());
    statements += 34;  // initialized, 32 responded, completed
  }
  state.SetItemsProcessed(statements);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_XapiStatements);

}  // namespace
