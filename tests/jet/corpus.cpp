/*
 * Finds and copies the corpus files, reads databases from end to end, and turns file and table
 * names into names gtest accepts. Both forms of read_everything open a database and hand it to the
 * same walk over its rows. For test names, test_name_text folds the text first, and IndexedNames
 * then separates the names that folding has made equal.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "jet/database.h"

namespace jet_test {

std::filesystem::path corpus_dir() { return MDB_CORPUS_DIR; }

bool corpus_present() { return std::filesystem::is_directory(corpus_dir()); }

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  if (!corpus_present()) return names;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir()))
    if (entry.path().extension() == ".mdb") names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting keeps the numbering of parameterised tests
  // the same from one machine to another.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ace_corpus_files() {
  std::vector<std::string> names;
  const std::filesystem::path folder = corpus_dir() / "ace";
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".accdb") names.push_back("ace/" + entry.path().filename().string());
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
  // This one check also covers a failed open, since writing to a stream that never opened leaves
  // it in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writable_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  // Replaces the whole mode rather than adding to it, so a copy that arrived as 0444 ends as 0600.
  std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::filesystem::path writable_copy(const test_support::ScratchDir& dir, const std::string& file) {
  std::filesystem::path copy = dir.path() / file;
  // The name is appended as it stands: for "ace/NAME.accdb" the folder ace must already exist
  // under `dir`, or the copy throws.
  writable_copy(corpus_dir() / file, copy);
  return copy;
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
  // The volatile store makes the total count as used, so an optimiser cannot drop the reads that
  // produced it.
  volatile size_t sink = touched;
  (void)sink;
}

}  // namespace

namespace {

const icu::Transliterator& to_ascii() {
  // Built on the first call and kept for the process. If the initialiser throws, the static stays
  // unset and the next call tries again.
  static const std::unique_ptr<icu::Transliterator> transliterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) throw std::runtime_error("ICU has no Any-Latin; Latin-ASCII transliteration");
    return t;
  }();
  return *transliterator;
}

bool ascii_alphanumeric(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string test_name_text(std::string_view utf8) {
  // ASCII needs no transliteration, which is slow enough to matter when
  // gtest lists hundreds of names (under the sanitizers most of all).
  if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    std::string out(utf8);
    // One byte is one character here, so the length is kept: "a-b c" becomes "a_b_c".
    for (char& ch : out)
      if (!ascii_alphanumeric(static_cast<unsigned char>(ch))) ch = '_';
    return out;
  }
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  to_ascii().transliterate(text);
  std::string out;
  // Steps by code point, not by UTF-16 unit, so a character stored as a surrogate pair gives one
  // '_' instead of two.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    out.push_back(ascii_alphanumeric(c) ? static_cast<char>(c) : '_');
  }
  return out;
}

// stem() drops folder and extension alike, so "ace/x.accdb" and "x.mdb" give the same prefix.
std::string corpus_table_name(std::string_view file, std::string_view table) {
  return test_name_text(std::filesystem::path(file).stem().string()) + "_" + test_name_text(table);
}

IndexedNames::IndexedNames(std::vector<std::string> names) {
  // gtest rejects an empty test name. This runs before the sets are filled, so several empty names
  // are told apart like other repeats.
  for (std::string& name : names)
    if (name.empty()) name = "_";
  // Holds every given name from the start, so a suffix never takes a name that comes later: {"a",
  // "a", "a_2"} becomes {"a", "a_3", "a_2"}.
  std::set<std::string> taken(names.begin(), names.end());
  std::set<std::string> seen;
  for (std::string& name : names) {
    if (seen.insert(name).second) continue;
    std::string unique;
    // The condition itself assigns each candidate to `unique`; the loop stops at the first one not
    // taken.
    for (int n = 2; taken.count(unique = name + "_" + std::to_string(n)); ++n) {
    }
    name = unique;
    seen.insert(name);
    taken.insert(name);
  }
  // Copies of the generator share this one immutable list.
  names_ = std::make_shared<const std::vector<std::string>>(std::move(names));
}

void read_everything(const std::filesystem::path& file) { read_all_of(*jet::Database::open(file.string())); }

void read_everything(std::vector<uint8_t> bytes) {
  read_all_of(*jet::Database::open(jet::memory_file(std::move(bytes), "damaged copy")));
}

}  // namespace jet_test
