/*
 * Sets aside one allocation for a batch of multiple-precision zeros, sized from the defaults in
 * force at construction, and hands its blocks out one by one. A zero that the region cannot supply
 * is made as an ordinary number.
 */
#include "tarvolin/platform/number_region.h"

#include <mpfr.h>

#include "precision_check.h"
#include "tarvolin/number/access.h"
#include "value_blocks.h"

using tarvolin::numbers::Region;

NumberRegion::NumberRegion(std::size_t count)
    : precision_(number::getDefaultPrecision()),
      forced_(number::getDefaultForceMultiplePrecision()) {
    // Zeros at these defaults need blocks only when forced or above 53 bits.
    if (count == 0 || (!forced_ && precision_ <= number::doublePrecision)) return;
    tarvolin::numbers::checkPrecision(precision_);
    region_ = tarvolin::numbers::openRegion(static_cast<mpfr_prec_t>(precision_), count);
}

NumberRegion::~NumberRegion() {
    // Drops only the opener's reference: numbers still holding blocks keep the allocation alive
    // and may outlive this object.
    if (region_ != nullptr) tarvolin::numbers::closeRegion(static_cast<Region*>(region_));
}

number NumberRegion::zero() {
    const unsigned long precision = number::getDefaultPrecision();
    const bool forced = number::getDefaultForceMultiplePrecision();
    // A block's precision is fixed when the region opens, so defaults changed since then rule it
    // out.
    if (region_ != nullptr && precision == precision_ && forced == forced_) {
        if (mpfr_ptr value = tarvolin::numbers::acquireFromRegion(static_cast<Region*>(region_))) {
            // Starts on the double path, so adopt has no block to release.
            number result(0.0, number::doublePrecision, false);
            numberAccess::adopt(result, value, precision, forced);
            return result;
        }
    }
    // Also reached when all count blocks have been handed out; released ones are not reused.
    return number(0.0, precision, forced);
}
