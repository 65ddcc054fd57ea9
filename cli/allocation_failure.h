// An allocation that the size of an input asked for and the system refused,
// as an input error that says what was to be held and how many bytes, instead
// of the bare std::bad_alloc: the command exits with status 2, nothing written.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "usage_error.h"

namespace tarvolin::cli {

// "WHAT: BYTES bytes (SIZE), more memory than the system grants".
std::string allocationFailureMessage(const std::string& what, std::size_t bytes);

// make(), with an allocation failure (std::bad_alloc, or std::length_error
// for a request no container can hold) thrown as a UsageError saying that
// `what` needs `bytes`.
template <typename Make>
auto allocatingFor(const std::string& what, std::size_t bytes, Make&& make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw UsageError(allocationFailureMessage(what, bytes));
    } catch (const std::length_error&) {
        throw UsageError(allocationFailureMessage(what, bytes));
    }
}

}  // namespace tarvolin::cli
