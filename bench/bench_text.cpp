// Jet 4 text decoding as `jettool rows` does it: stored text straight to
// escaped UTF-8 in an output buffer. The texts are made like the child rows
// of bench/compare's built files (Turkish with Cyrillic, Greek, CJK and emoji
// phrases), so compressed text switches between one- and two-byte stretches
// every few characters; beside them the same texts stored uncompressed, and
// plain ASCII in both forms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fixture_encode.h"
#include "jet/text.h"

namespace {

std::vector<std::string> child_texts(bool compressed, bool ascii) {
  const char* phrases[] = {"Çiçek",          "ığüşöç İIıi",    "Καλημέρα κόσμε", "Привет, мир",
                           "漢字とかな交じり文", "😀 emoji 🎉",     "Straße café",    "plain ASCII text",
                           "Ağaç dalında kuş", "Ελληνικά και Türkçe"};
  std::vector<std::string> texts;
  for (int n = 0; n < 1000; ++n) {
    std::string text = ascii ? "Child row " + std::to_string(n + 1) + ": plain ASCII text, a longer description, sort " +
                                   std::to_string(n % 977)
                             : "Çocuk satırı " + std::to_string(n + 1) + ": " + phrases[(n + 3) % 10] +
                                   " — ayrıntılı açıklama metni, şöyle böyle; ek bilgi, sıra " + std::to_string(n % 977);
    texts.push_back(fixture::jet4_text(text, compressed));
  }
  return texts;
}

void run(benchmark::State& state, bool compressed, bool ascii) {
  const std::vector<std::string> texts = child_texts(compressed, ascii);
  std::vector<char> out(1 << 16);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      const std::span<const uint8_t> stored(reinterpret_cast<const uint8_t*>(t.data()), t.size());
      char* end = jet::write_jet4_text(stored, out.data(), jet::TextEscape::kBackslash);
      benchmark::DoNotOptimize(end);
      bytes += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_Jet4TextCompressedTurkish(benchmark::State& state) { run(state, true, false); }
void BM_Jet4TextUncompressedTurkish(benchmark::State& state) { run(state, false, false); }
void BM_Jet4TextCompressedAscii(benchmark::State& state) { run(state, true, true); }
void BM_Jet4TextUncompressedAscii(benchmark::State& state) { run(state, false, true); }
BENCHMARK(BM_Jet4TextCompressedTurkish);
BENCHMARK(BM_Jet4TextUncompressedTurkish);
BENCHMARK(BM_Jet4TextCompressedAscii);
BENCHMARK(BM_Jet4TextUncompressedAscii);

}  // namespace

BENCHMARK_MAIN();
