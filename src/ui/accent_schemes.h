#pragma once

#include "ui/color_scheme.h"

#include <optional>

namespace ui {

// The scheme of one of the built-in accents (Brand::accents(), by index), as schemeFromSeed grows
// it, looked up rather than computed: the computation pages in the maths library at start.
// Nothing for an index outside the accents.
std::optional<ColorScheme> builtInScheme(int accent, bool dark);

} // namespace ui
