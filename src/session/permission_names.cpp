/*
 * Maps two numberings of status, which swap 1 and 2, to the same four words; 0 and unlisted values
 * both give "undetermined".
 */
#include "session/permission_names.h"

namespace nelo {

std::string permissionName(int status) {
  switch (status) {
    case 1:
      return "restricted";
    case 2:
      return "denied";
    case 3:
      return "granted";
    default:
      return "undetermined";
  }
}

std::string speechPermissionName(int status) {
  switch (status) {
    case 1:
      return "denied";
    case 2:
      return "restricted";
    case 3:
      return "granted";
    default:
      return "undetermined";
  }
}

}  // namespace nelo
