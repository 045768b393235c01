// RC4, which Jet uses to mask the header page and to encode the pages of an
// "encrypted" database. Applying it twice with the same key restores the bytes.
#pragma once

#include <cstdint>
#include <span>

namespace jet {

void rc4_apply(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace jet
