/*
 * Keeps the record of a pending write as one text attribute on the database file. Writing turns a
 * mark's state, salt and journal path into a string with fixed columns, and reading takes the
 * string apart by those same columns, so the two must change together. Nothing here syncs; a
 * caller that needs the mark on disk syncs the file itself.
 */
#include "jet/journal_mark.h"

#include <cstdio>

#include "jet/error.h"

namespace jet {
namespace {

constexpr const char* kName = "user.mdbbosalt.journal";

// "1 W 0123456789abcdef /path/of/the/file.mdb-journal": a version, the
// state (W writing, C written), the salt in hex, the journal's path.
std::string encode(const PendingMark& mark) {
  // The head takes 21 characters: version and state with their spaces 4, salt 16, space 1. With
  // the closing zero byte that fits in 32.
  char head[32];
  std::snprintf(head, sizeof head, "1 %c %016llx ", mark.state == PendingMark::State::kWriting ? 'W' : 'C',
                static_cast<unsigned long long>(mark.salt));
  return head + mark.journal;
}

std::optional<PendingMark> decode(const std::string& text) {
  // 22 is the 21-character head plus at least one byte of path; testing it first keeps the fixed
  // indexes below in range.
  if (text.size() < 22 || text.compare(0, 2, "1 ") != 0 || text[3] != ' ' || text[20] != ' ') return std::nullopt;
  PendingMark mark;
  if (text[2] == 'W') mark.state = PendingMark::State::kWriting;
  else if (text[2] == 'C') mark.state = PendingMark::State::kWritten;
  else return std::nullopt;
  // Each digit shifts the salt by four bits, so sixteen fill its 64 bits exactly. Capitals are
  // refused, as encode() writes lowercase.
  for (size_t i = 4; i < 20; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    mark.salt = mark.salt << 4 | static_cast<uint64_t>(digit);
  }
  mark.journal = text.substr(21);
  if (mark.journal.empty() || mark.journal.find('\0') != std::string::npos) return std::nullopt;
  return mark;
}

}  // namespace

MarkLookup read_mark(Env& env, const std::string& database) {
  std::string value;
  MarkLookup out;
  switch (env.get_attribute(database, kName, value)) {
    case Env::Attribute::kUnsupported: out.supported = false; return out;
    case Env::Attribute::kAbsent: return out;
    case Env::Attribute::kFound: break;
  }
  out.mark = decode(value);
  // An unreadable mark must not pass for an absent one, which would tell the caller that no write
  // is pending.
  if (!out.mark)
    throw Error(err::kDamaged, "The file " + database + " carries a mark of a pending write (the attribute " + kName +
                                   ") that this program cannot read; nothing was changed. Restore the file from a "
                                   "copy, or remove the attribute if no write of it was interrupted.")
        .set_file(database);
  return out;
}

bool write_mark(Env& env, const std::string& database, const PendingMark& mark) {
  return env.set_attribute(database, kName, encode(mark));
}

void clear_mark(Env& env, const std::string& database) { env.remove_attribute(database, kName); }

}  // namespace jet
