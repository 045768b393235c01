// Object and column names compare as Jet compares them: letter case ignored.
// Names read from a file are shown in error descriptions through shown_name,
// so a damaged name cannot put raw control bytes into a message.
#pragma once

#include <string>
#include <string_view>

namespace jet {

// True when the two UTF-8 names are equal with letter case ignored (full
// Unicode case folding, so "İLLER" and "i̇ller" match as Jet's own rules do).
bool same_name(std::string_view a, std::string_view b);

// `name` as it may appear in an error description: printable text is copied
// as it is; control characters (C0, DEL, C1), line and paragraph separators
// and bidirectional controls become \uXXXX, and bytes that are not UTF-8
// become \xNN. The result is always valid UTF-8 without control characters.
std::string shown_name(std::string_view name);

}  // namespace jet
