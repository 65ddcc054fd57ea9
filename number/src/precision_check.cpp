#include "precision_check.h"

#include <stdexcept>
#include <string>

#include "tarvolin/platform/number.h"

namespace tarvolin::numbers {

void checkPrecision(unsigned long precision) {
    // The bound keeps a mistaken precision from turning into a huge allocation.
    if (precision == 0 || precision > number::maxPrecision) {
        throw std::invalid_argument("number: precision " + std::to_string(precision) +
                                    " is outside the range 1 to " +
                                    std::to_string(number::maxPrecision) + " bits");
    }
}

}  // namespace tarvolin::numbers
