// Access to the real-file corpus for the tests, and scratch folders for the
// damaged copies made from it. The corpus itself is only ever read.
#pragma once

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace jet_test {

// The corpus folder the build was configured with (MDB_CORPUS_DIR).
std::filesystem::path corpus_dir();
bool corpus_present();
// File names of every *.mdb in the corpus, sorted; empty when it is absent.
std::vector<std::string> corpus_files();

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

using test_support::ScratchDir;

// Opens the database and reads every table (ordinary and system) and every
// value of every row, and the relationships. Lets jet::Error through.
void read_everything(const std::filesystem::path& file);
// The same for a file held in memory.
void read_everything(std::vector<uint8_t> bytes);

}  // namespace jet_test
