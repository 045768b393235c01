// The Jet connection string: built from a database path, and parsed back into
// the settings a connection opens with. Ordinary paths give exactly
//   Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False
// A path that could be misread (a ';', a quote, or spaces at either end) is
// written as a double-quoted value with inner double quotes doubled, and the
// parser honours that quoting, so no path can add or change an attribute.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";

std::string build_connection_string(std::string_view path);

struct ConnectionSettings {
  std::string provider;
  std::string data_source;
  bool persist_security_info = false;
};

// Reads a connection string. Keys are matched with letter case ignored; values
// may be quoted with '"' or '\''. An unknown key, a key given twice, an
// unterminated quote or text after a closing quote is error 3001.
ConnectionSettings parse_connection_string(std::string_view text);

}  // namespace engine
