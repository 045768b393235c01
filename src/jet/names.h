// Object and column names compare as Jet compares them: letter case ignored.
#pragma once

#include <string>
#include <string_view>

namespace jet {

// True when the two UTF-8 names are equal with letter case ignored (full
// Unicode case folding, so "İLLER" and "i̇ller" match as Jet's own rules do).
bool same_name(std::string_view a, std::string_view b);

}  // namespace jet
