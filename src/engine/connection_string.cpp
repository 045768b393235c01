/*
 * Writes a database path into a Jet connection string and reads such a string back into settings.
 * Building quotes a path that a plain value might not carry intact. Parsing takes one attribute at
 * a time: the key up to '=', then read_value, which moves the position past the value, then apply,
 * which stores it or rejects the key.
 */
#include "engine/connection_string.h"

#include <algorithm>
#include <set>

#include "engine/errors.h"
#include "jet/ascii.h"
#include "jet/error.h"

namespace engine {
namespace {

bool needs_quotes(std::string_view path) {
  if (path.find_first_of(";\"'") != std::string_view::npos) return true;
  // A plain value is trimmed when it is read, so outer spaces survive only inside quotes.
  return !path.empty() && (jet::ascii::is_space(path.front()) || jet::ascii::is_space(path.back()));
}

std::string quoted(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    // The reader takes a doubled quote as one: a"b is written "a""b" and comes back as a"b.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

using jet::ascii::lower;
using jet::ascii::trim;

[[noreturn]] void malformed(std::string_view text, const std::string& why) {
  throw jet::Error(err::kInvalidArgument, "The connection string \"" + std::string(text) + "\" is not valid: " + why + ".");
}

// Reads one value starting at `pos` (just after '='); leaves `pos` on the ';'
// that ends it or at the end of the text.
std::string read_value(std::string_view text, size_t& pos) {
  while (pos < text.size() && jet::ascii::is_space(text[pos])) ++pos;
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    const char quote = text[pos++];
    std::string value;
    for (;;) {
      if (pos >= text.size()) malformed(text, "a quoted value has no closing quote");
      // Tested before the closing quote, since a doubled quote begins with the same character. The
      // other kind of quote is ordinary text here.
      if (text[pos] == quote && pos + 1 < text.size() && text[pos + 1] == quote) {
        value += quote;
        pos += 2;
      } else if (text[pos] == quote) {
        ++pos;
        break;
      } else {
        value += text[pos++];
      }
    }
    while (pos < text.size() && jet::ascii::is_space(text[pos])) ++pos;
    if (pos < text.size() && text[pos] != ';') malformed(text, "text follows a closing quote");
    return value;
  }
  // Without a ';' find gives npos, which min turns into the end of the text.
  const size_t end = std::min(text.find(';', pos), text.size());
  std::string value(trim(text.substr(pos, end - pos)));
  pos = end;
  return value;
}

void apply(ConnectionSettings& settings, std::string_view text, const std::string& key, std::string value) {
  if (key == "provider") {
    settings.provider = std::move(value);
  } else if (key == "data source") {
    settings.data_source = std::move(value);
  } else if (key == "persist security info") {
    // Any value other than "true", in whatever letter case, reads as false rather than as an
    // error.
    settings.persist_security_info = lower(value) == "true";
  } else {
    malformed(text, "the attribute \"" + key + "\" is not supported");
  }
}

}  // namespace

std::string build_connection_string(std::string_view path) {
  std::string out = "Provider=" + std::string(kJetProvider) + ";Data Source=";
  out += needs_quotes(path) ? quoted(path) : std::string(path);
  return out + ";Persist Security Info=False";
}

ConnectionSettings parse_connection_string(std::string_view text) {
  ConnectionSettings settings;
  std::set<std::string> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t eq = text.find('=', pos);
    const size_t semi = text.find(';', pos);
    // npos is the largest size_t, so a ';' with no '=' after it lands here too. In ";;Provider=x"
    // the two empty pieces are skipped, while "abc;" is an error.
    if (semi < eq) {  // an empty or key-only attribute
      if (!trim(text.substr(pos, semi - pos)).empty()) malformed(text, "an attribute has no value");
      pos = semi + 1;
      continue;
    }
    if (eq == std::string_view::npos) {
      if (!trim(text.substr(pos)).empty()) malformed(text, "an attribute has no value");
      break;
    }
    const std::string key = lower(trim(text.substr(pos, eq - pos)));
    // The key is already trimmed and in lower case, so "Provider" and " PROVIDER " count as the
    // same one.
    if (!seen.insert(key).second) malformed(text, "the attribute \"" + key + "\" is given twice");
    pos = eq + 1;
    apply(settings, text, key, read_value(text, pos));
    if (pos < text.size()) ++pos;  // the ';'
  }
  return settings;
}

}  // namespace engine
