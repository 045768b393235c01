/*
 * Turns the JSON description beside each corpus database into a Golden. The first call of
 * goldens() scans the corpus folder and its ace subfolder, passes each JSON to load() and sorts
 * the result; later calls return the same vector. A database without a JSON is left out, and an
 * absent corpus gives an empty vector, not an error.
 */
#include "goldens.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace engine_test {
namespace {

// Throws when the JSON does not parse or lacks a required key; only password_protected and rows
// have defaults.
Golden load(const std::filesystem::path& json_path) {
  std::ifstream in(json_path);
  const nlohmann::json j = nlohmann::json::parse(in);
  Golden g;
  g.file = j.at("file").get<std::string>();
  g.password_protected = j.value("password_protected", false);
  for (const auto& t : j.at("tables")) {
    GoldenTable table;
    table.name = t.at("name").get<std::string>();
    for (const auto& c : t.at("columns")) table.columns.push_back(c.at("name").get<std::string>());
    table.rows = t.value("rows", nlohmann::json::array());
    g.tables.push_back(std::move(table));
  }
  return g;
}

}  // namespace

std::filesystem::path corpus_dir() { return MDB_CORPUS_DIR; }

bool corpus_present() { return std::filesystem::is_directory(corpus_dir()); }

std::filesystem::path corpus_file(const std::string& name) { return corpus_dir() / name; }

const std::vector<Golden>& goldens() {
  static const std::vector<Golden> all = [] {
    std::vector<Golden> out;
    if (!corpus_present()) return out;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir())) {
      const auto& p = entry.path();
      if (p.extension() != ".mdb") continue;
      auto json = p;
      json.replace_extension(".json");
      if (std::filesystem::exists(json)) out.push_back(load(json));
    }
    // The Access 2007+ files, named by their path under the corpus folder.
    const std::filesystem::path ace = corpus_dir() / "ace";
    if (std::filesystem::is_directory(ace))
      for (const auto& entry : std::filesystem::directory_iterator(ace)) {
        const auto& p = entry.path();
        if (p.extension() != ".accdb") continue;
        auto json = p;
        json.replace_extension(".json");
        if (!std::filesystem::exists(json)) continue;
        out.push_back(load(json));
        // Replaces the name read from the JSON, so that corpus_file() finds the database in the
        // subfolder.
        out.back().file = "ace/" + p.filename().string();
      }
    // Directory iteration has no specified order; sorting makes test runs repeatable.
    std::sort(out.begin(), out.end(), [](const Golden& a, const Golden& b) { return a.file < b.file; });
    return out;
  }();
  return all;
}


}  // namespace engine_test
