#include "corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "jet/database.h"

namespace jet_test {

std::filesystem::path corpus_dir() { return MDB_CORPUS_DIR; }

bool corpus_present() { return std::filesystem::is_directory(corpus_dir()); }

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  if (!corpus_present()) return names;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir()))
    if (entry.path().extension() == ".mdb") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}


namespace {

void read_all_of(jet::Database& db) {
  size_t touched = 0;
  for (const jet::CatalogObject& object : db.objects()) {
    if (object.kind != jet::ObjectKind::kTable && object.kind != jet::ObjectKind::kSystemTable) continue;
    jet::TableDef def = db.table_def(object);
    jet::RowCursor cursor = db.rows(def);
    while (cursor.next())
      for (size_t i = 0; i < def.columns.size(); ++i) {
        jet::Value v = cursor.value(i);
        // Touch every byte so a view past its buffer shows under the sanitizers.
        touched += static_cast<size_t>(std::count(v.bytes.begin(), v.bytes.end(), '\0'));
      }
  }
  touched += db.relationships().size();
  volatile size_t sink = touched;
  (void)sink;
}

}  // namespace

void read_everything(const std::filesystem::path& file) { read_all_of(*jet::Database::open(file.string())); }

void read_everything(std::vector<uint8_t> bytes) {
  read_all_of(*jet::Database::open(jet::memory_file(std::move(bytes), "damaged copy")));
}

}  // namespace jet_test
