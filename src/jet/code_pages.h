// Tables of the single-byte Windows code pages, for Jet 3 text.
#pragma once

#include <cstdint>

namespace jet {

// The characters of bytes 0x80-0xFF in that code page (bytes below 0x80 are
// ASCII), or nullptr when it is not a single-byte Windows code page we know.
const char16_t* single_byte_upper_half(uint16_t code_page);

}  // namespace jet
