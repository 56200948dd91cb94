// The text store at 200,000 lines under 20,000 keys: reading the text file
// into it, and the three lookups.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/inputs.h"
#include "caserun/text_file.h"
#include "caserun/text_store.h"

namespace {

const std::string& text_data() {
  static const std::string data = bench::text_file();
  return data;
}

void BM_ParseTextFile200k(benchmark::State& state) {
  const std::string& data = text_data();
  for (auto _ : state) {
    auto facts = std::make_unique<kb::FactStore>();
    caserun::parse_text_file(data, *facts);
    benchmark::DoNotOptimize(facts->all<kb::t>().size());
    state.PauseTiming();
    facts.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseTextFile200k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The loaded store and keys to look up, in an order unrelated to the
// store's, so no lookup profits from the one before.
struct Lookups {
  kb::FactStore facts;
  std::vector<kb::NameList> present;  // every key of the file
  std::vector<kb::NameList> missing;  // keys of no text
  std::vector<kb::NameList> longer;   // a key of the file with two more names

  Lookups() {
    caserun::parse_text_file(text_data(), facts);
    const auto keys = bench::text_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const kb::NameList& key = keys[(i * 7919) % keys.size()];
      present.push_back(key);
      kb::NameList other = key;
      other.back() = other.back() + "x";
      missing.push_back(other);
      kb::NameList extended = key;
      extended.push_back("Dose");
      extended.push_back("D300");
      longer.push_back(extended);
    }
  }
};

Lookups& lookups() {
  static Lookups l;
  return l;
}

template <class Look>
void time_lookups(benchmark::State& state, const std::vector<kb::NameList>& keys, Look look) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(look(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The lines are reached where the store holds them: each one's length and
// first byte are read.
void BM_TextLines(benchmark::State& state) {
  Lookups& l = lookups();
  time_lookups(state, l.present, [&](const kb::NameList& key) {
    std::size_t sum = 0;
    for (const kb::Text& line : caserun::text_lines(l.facts, key))
      sum += line.size() + (line.empty() ? 0 : static_cast<unsigned char>(line[0]));
    return sum;
  });
}
BENCHMARK(BM_TextLines)->Unit(benchmark::kNanosecond);

// The same lines copied out of the store into the caller's buffer, as the
// program copies them: every byte of every line is copied, each time.
void BM_TextLinesCopied(benchmark::State& state) {
  Lookups& l = lookups();
  caserun::CopiedLines lines;
  time_lookups(state, l.present, [&](const kb::NameList& key) {
    caserun::copy_text_lines(l.facts, key, lines);
    return lines.size() + (lines.empty() ? 0 : static_cast<unsigned char>(lines.front()[0]));
  });
}
BENCHMARK(BM_TextLinesCopied)->Unit(benchmark::kNanosecond);

// The same lines copied out as a new vector of strings: a string (and its
// allocation, beyond the short ones) for every line.
void BM_TextLinesAsStrings(benchmark::State& state) {
  Lookups& l = lookups();
  time_lookups(state, l.present,
               [&](const kb::NameList& key) { return std::vector<std::string>(caserun::text_lines(l.facts, key)); });
}
BENCHMARK(BM_TextLinesAsStrings)->Unit(benchmark::kNanosecond);

void BM_HasText(benchmark::State& state) {
  Lookups& l = lookups();
  const auto& keys = state.range(0) ? l.present : l.missing;
  time_lookups(state, keys, [&](const kb::NameList& key) { return caserun::has_text(l.facts, key); });
}
BENCHMARK(BM_HasText)->ArgName("present")->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

void BM_NearestTextKey(benchmark::State& state) {
  Lookups& l = lookups();
  time_lookups(state, l.longer, [&](const kb::NameList& key) { return caserun::nearest_text_key(l.facts, key); });
}
BENCHMARK(BM_NearestTextKey)->Unit(benchmark::kNanosecond);

}  // namespace
