// SHA-256, used by the dump to stand in for long binary values by their digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace jettool {

std::array<uint8_t, 32> sha256(std::string_view data);
// The digest as 64 lowercase hex digits.
std::string sha256_hex(std::string_view data);

}  // namespace jettool
