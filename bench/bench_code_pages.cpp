// Decoding Jet 3 text values in code page 1254, a short name (as in a grid's
// cells) and a memo of about 2,000 bytes: the engine's way (ICU converts
// straight to UTF-8 with a converter each thread keeps), against converting to
// UTF-16 first under one shared converter and writing the UTF-8 ourselves.
#include <benchmark/benchmark.h>

#include <unicode/ucnv.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jet/text.h"

namespace {

const std::vector<uint8_t> kName = {'K', 'u', 'l', 'l', 'a', 'n', 0xFD, 'c', 0xFD, ' ', 0xDD, 's', 'm', 'i',
                                     ' ', 0xDE, 'e', 'n', 't', 0xFC, 'r', 'k', ' ', 'A', 0xDE};

// A name (range 1) or that name repeated to a memo of about 2,000 bytes (80).
std::vector<uint8_t> value(const benchmark::State& state) {
  std::vector<uint8_t> v;
  for (int64_t i = 0; i < state.range(0); ++i) v.insert(v.end(), kName.begin(), kName.end());
  return v;
}

void BM_Jet3Text(benchmark::State& state) {
  const std::vector<uint8_t> kValue = value(state);
  std::string out;
  for (auto _ : state) {
    out.clear();
    jet::append_code_page_text(kValue, 1254, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Jet3Text)->Arg(1)->Arg(80);

void BM_Jet3TextThroughUtf16(benchmark::State& state) {
  const std::vector<uint8_t> kValue = value(state);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-1254", &status);
  if (U_FAILURE(status)) return state.SkipWithError("no windows-1254 converter");
  std::mutex mutex;  // a kept converter is shared by every reader thread
  std::string out;
  for (auto _ : state) {
    out.clear();
    std::lock_guard lock(mutex);
    std::u16string units(kValue.size() * 2 + 2, u'\0');
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                    reinterpret_cast<const char*>(kValue.data()), static_cast<int32_t>(kValue.size()),
                                    &status);
    for (int32_t i = 0; i < n; ++i) jet::append_utf8(units[static_cast<size_t>(i)], out);
    benchmark::DoNotOptimize(out.data());
  }
  ucnv_close(conv);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Jet3TextThroughUtf16)->Arg(1)->Arg(80);

}  // namespace

BENCHMARK_MAIN();
