// The text of one value as jettool writes it: numbers as exact, locale-neutral
// decimals (NaN, Infinity and -Infinity for values that are not finite),
// currency with four decimals, dates as "YYYY-MM-DD HH:MM:SS", GUIDs in braces,
// booleans as true/false, text as stored and binary as lowercase hex.
#pragma once

#include <string>

#include "jet/value.h"

namespace jettool {

// Appends the text of `v`; NULL appends nothing (each writer marks it its own way).
void append_value_text(std::string& out, const jet::Value& v);

}  // namespace jettool
