#pragma once
// Reviewed pictures of the display (tests/golden/*.png), compared pixel for
// pixel. A picture that differs is written to golden-actual/ in the build
// folder, so it can be looked at beside the golden one. With
// GP58_UPDATE_GOLDEN=1 the golden picture is written instead and the test is
// skipped: look at it before keeping it.
#include <string_view>

#include "platform/machine/present.h"

namespace gp58::testing {

// Checks `image` against tests/golden/NAME.png. A fatal failure or skip
// returns from this function only: callers end with it.
void ExpectGolden(const platform::RgbImage& image, std::string_view name);

}  // namespace gp58::testing
