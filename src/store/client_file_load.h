// Reading the OAuth client file from its location.
#pragma once

#include "oauth/client_file.h"
#include "store/store_notes.h"

// none, client_missing (no file at its location) or client_invalid (unreadable, or refused by
// client_file_parse). A note warns when other users can read the file.
oauth_failure client_file_load(oauth_client& client, store_notes& notes);
