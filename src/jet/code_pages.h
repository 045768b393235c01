// Jet 3 text is stored in the database's Windows code page (the header names
// it). ICU's converter for that code page ("windows-1254" and so on) turns it
// into UTF-8, so every byte, undefined ones included, becomes the character
// ICU's Windows tables give it (874's 0xDB is U+F8C1; a byte a table leaves
// empty is U+FFFD).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jet {

// Appends the UTF-8 of `bytes` in Windows code page `code_page`. False, with
// nothing appended, when ICU has no converter for that code page.
bool append_windows_code_page(std::span<const uint8_t> bytes, uint16_t code_page, std::string& out);

}  // namespace jet
