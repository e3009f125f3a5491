// The same on every platform: the environment and the path's name part come through the
// platform's own functions.
#include "platform/test_seams.h"

#include <cstdlib>

#include "platform/path_parts.h"
#include "platform/platform.h"

void crash_before_rename_for_testing([[maybe_unused]] std::string_view path) {
#ifdef LUMENHOLLOW_TEST_SEAMS
  const char* name = platform_env("LUMENHOLLOW_TEST_CRASH_BEFORE_RENAME");
  if (name != nullptr && name[0] != '\0' && path_name_part(path) == name) std::abort();
#endif
}
