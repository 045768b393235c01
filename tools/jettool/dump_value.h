// One value as the dump writes it in JSON: numbers and booleans bare, text,
// dates, currency and decimals as strings, binary as lowercase hex or, when
// long, as its length and SHA-256.
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace jettool {

void append_json_binary(std::string& out, std::string_view bytes);
// `scratch` is working space, reused between calls.
void append_json_value(std::string& out, const jet::Value& v, std::string& scratch);

}  // namespace jettool
