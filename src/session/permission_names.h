#pragma once

#include <string>

namespace nelo {

// Status words for the raw microphone authorisation status: 0 not determined, 1 restricted,
// 2 denied, 3 authorised.
std::string permissionName(int status);

// Status words for the raw speech authorisation status, whose enumeration numbers denied and
// restricted the other way round: 0 not determined, 1 denied, 2 restricted, 3 authorised.
std::string speechPermissionName(int status);

}  // namespace nelo
