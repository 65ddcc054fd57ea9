// The quantizer roles, as the command's sources name them.
#pragma once

#include "tarvolin/host/roles.h"

namespace tarvolin::cli {

using tarvolin::Role;
using tarvolin::roleCount;
using tarvolin::roleName;
using tarvolin::roleNamed;
using tarvolin::roleNames;

}  // namespace tarvolin::cli
