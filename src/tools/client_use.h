// The OAuth client file as a command loads it: its warning is said on the way.
#pragma once

#include "store/client_file_load.h"

oauth_failure client_load_for_command(oauth_client& client);
