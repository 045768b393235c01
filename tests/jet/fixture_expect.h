// What a reader should show for a value the fixture builder wrote, worked
// out from the description alone (no engine code), so tests can hold our
// reader and the oracle readers to it.
#pragma once

#include <cstdint>
#include <string>

#include "fixture_builder.h"

namespace jet_test {

// Lower-case hex of raw bytes.
std::string hex_of(const std::string& bytes);
// The 32 hex digits of a GUID in display order (first three groups byte-swapped).
std::string guid_hex(const std::string& stored16);
// An unscaled integer as a decimal with `scale` digits after the point.
std::string decimal_of(int64_t unscaled, int scale);
// A decimal text ("-12.5", "3") as an integer scaled by 10^scale; false when
// it is not a plain decimal or has more digits after the point.
bool parse_scaled(const std::string& text, int scale, int64_t& out);
// Milliseconds since 1970-01-01 UTC of days since 1899-12-30, to the nearest ms.
int64_t epoch_ms(double days);
// "YYYY-MM-DD HH:MM:SS" (UTC, whole seconds).
std::string date_text(double days);

}  // namespace jet_test
