#include "session/permission_names.h"

#include <gtest/gtest.h>

namespace nelo {
namespace {

TEST(PermissionNames, MapEachEnumerationByItsOwnValues) {
  struct Row {
    int status;
    const char* microphone;
    const char* speech;
  };
  // The two enumerations number denied and restricted the other way round.
  for (const Row& row :
       {Row{0, "undetermined", "undetermined"}, Row{1, "restricted", "denied"},
        Row{2, "denied", "restricted"}, Row{3, "granted", "granted"},
        Row{4, "undetermined", "undetermined"}, Row{-1, "undetermined", "undetermined"}}) {
    EXPECT_EQ(permissionName(row.status), row.microphone) << row.status;
    EXPECT_EQ(speechPermissionName(row.status), row.speech) << row.status;
  }
}

}  // namespace
}  // namespace nelo
