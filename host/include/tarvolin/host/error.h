// The error that plgErrMsgTxt throws to end a plug-in call.
#pragma once

#include <stdexcept>
#include <string>

#include "tarvolin/platform/api.h"

class TARVOLIN_API HostError : public std::runtime_error {
  public:
    explicit HostError(const std::string& message);
    ~HostError() override;
};
