// Appending JSON text to a buffer: string escaping and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jettool {

// Appends `text` (UTF-8) as a quoted JSON string. Quotes, backslashes and
// control characters are escaped; everything else, non-ASCII included, is
// copied as it is.
void append_json_string(std::string& out, std::string_view text);

void append_json_integer(std::string& out, int64_t v);
// A JSON number from its decimal text; text that is no JSON number (NaN,
// infinities) becomes a JSON string of that text, since JSON has no such number.
void append_json_number(std::string& out, std::string_view decimal);

}  // namespace jettool
