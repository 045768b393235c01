// mkfixture: writes one of the builder's databases to a file.
//   mkfixture sample FILE [--rows N] [--seed S] [--reference-maps]
//   mkfixture bench FILE --parents N [--seed S]
//   mkfixture bench-interleaved FILE --parents N [--seed S]
//   mkfixture bench-partial FILE --parents N [--seed S]
//   mkfixture ace-sample FILE [--rows N] [--seed S] [--version 2|3] [--reference-maps]
//   mkfixture ace-bench FILE --parents N [--seed S]
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "fixture_builder.h"
#include "fixture_layout.h"
#include "fixture_sets.h"

namespace {

int usage() {
  std::fputs(
      "usage: mkfixture sample FILE [--rows N] [--seed S] [--reference-maps]\n"
      "       mkfixture bench FILE --parents N [--seed S]\n"
      "       mkfixture bench-interleaved FILE --parents N [--seed S]\n"
      "       mkfixture bench-partial FILE --parents N [--seed S]\n"
      "       mkfixture ace-sample FILE [--rows N] [--seed S] [--version 2|3] [--reference-maps]\n"
      "       mkfixture ace-bench FILE --parents N [--seed S]\n",
      stderr);
  return 2;
}

bool number(std::string_view text, uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string_view kind = argv[1];
  std::string file = argv[2];
  uint64_t rows = 60, seed = 1, parents = 0, version = 2;
  bool reference = false;
  for (int i = 3; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--reference-maps") {
      reference = true;
    } else if (i + 1 < argc && (a == "--rows" || a == "--seed" || a == "--parents" || a == "--version")) {
      uint64_t& target = a == "--rows" ? rows : a == "--seed" ? seed : a == "--parents" ? parents : version;
      if (!number(argv[++i], target)) return usage();
    } else {
      return usage();
    }
  }
  try {
    fixture::Database db;
    if (kind == "sample") {
      db = fixture::sample_database(seed, rows);
    } else if (kind == "bench" && parents > 0) {
      db = fixture::bench_database(seed, parents);
    } else if (kind == "bench-interleaved" && parents > 0) {
      db = fixture::interleaved_bench_database(seed, parents);
    } else if (kind == "bench-partial" && parents > 0) {
      db = fixture::bench_partial_database(seed, parents);
    } else if (kind == "ace-sample" && (version == 2 || version == 3)) {
      db = fixture::ace_sample_database(seed, rows, static_cast<fixture::FileFormat>(version));
    } else if (kind == "ace-bench" && parents > 0) {
      db = fixture::ace_bench_database(seed, parents);
    } else {
      return usage();
    }
    db.reference_maps = reference;
    fixture::BuildResult r = fixture::build(db, file);
    std::printf("%s: %llu pages\n", file.c_str(), static_cast<unsigned long long>(r.pages));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkfixture: %s\n", e.what());
    return 1;
  }
  return 0;
}
