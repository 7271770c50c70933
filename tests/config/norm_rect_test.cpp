#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/norm_rect.h"

namespace {

using tallyrig::config::isValidNormRect;
using tallyrig::config::NormRect;

TEST(NormRect, ValidityRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    NormRect rect;
    bool valid;
  };
  const Case cases[] = {
      {{0.0, 0.0, 1.0, 1.0}, true},
      {{0.5, 0.0, 0.5000005, 1.0}, true},  // far edge within 1.000001
      {{0.5, 0.0, 0.500002, 1.0}, false},
      {{0.0, 0.5, 1.0, 0.500002}, false},
      {{0.1, 0.1, 0.0, 0.1}, false},
      {{0.1, 0.1, 0.1, 0.0}, false},
      {{-0.1, 0.0, 0.5, 0.5}, false},
      {{0.0, -0.0, 0.5, 0.5}, true},
      {{0.0, -1e-12, 0.5, 0.5}, false},
      {{nan, 0.0, 0.5, 0.5}, false},
      {{0.0, 0.0, nan, 0.5}, false},
      {{0.0, 0.0, 0.5, std::numeric_limits<double>::infinity()}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidNormRect(c.rect), c.valid)
        << c.rect.x << " " << c.rect.y << " " << c.rect.w << " " << c.rect.h;
  }
  tallyrig::config::OptionalNormRect unset;
  EXPECT_FALSE(unset.set);
}

}  // namespace
