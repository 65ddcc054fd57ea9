// The process-wide defaults for numbers made from nothing.
#include "precision_check.h"
#include "tarvolin/platform/number.h"

unsigned long number::defaultPrecision_ = number::doublePrecision;
bool number::defaultForced_ = false;

void number::setDefaultPrecision(unsigned long precision, bool forceMultiplePrecision) {
    tarvolin::numbers::checkPrecision(precision);
    defaultPrecision_ = precision;
    defaultForced_ = forceMultiplePrecision;
}
