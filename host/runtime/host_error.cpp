// The error service: plgErrMsgTxt ends a plug-in call by throwing HostError,
// which the loader catches where it called the plug-in.
#include "tarvolin/host/error.h"

#include "tarvolin/platform/host_array.h"

HostError::HostError(const std::string& message) : std::runtime_error(message) {}

HostError::~HostError() = default;

void plgErrMsgTxt(const char* message) {
    throw HostError(message == nullptr ? "" : message);
}
