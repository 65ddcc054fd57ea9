// The one way a number is made from nothing: zero at the defaults in force.
#pragma once

#include "tarvolin/platform/number.h"

namespace tarvolin {

inline number freshZero() {
    return number(0.0, number::getDefaultPrecision(), number::getDefaultForceMultiplePrecision());
}

}  // namespace tarvolin
