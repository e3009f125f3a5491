// Windows implementation of wipe.h's platform_wipe.
#include <windows.h>

#include "platform/wipe.h"

void platform_wipe(void* data, std::size_t size) {
  if (size != 0) SecureZeroMemory(data, size);
}
