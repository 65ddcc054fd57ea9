// The one check on a precision handed to the number library.
#pragma once

namespace tarvolin::numbers {

// Throws std::invalid_argument, naming the value, unless
// 1 <= precision <= number::maxPrecision.
void checkPrecision(unsigned long precision);

}  // namespace tarvolin::numbers
