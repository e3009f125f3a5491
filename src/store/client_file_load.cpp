/*
 * Loads the OAuth client file from its fixed location: it records the path in the client, refuses
 * a missing or unreadable file, notes when others can read it, and parses the text.
 */
#include "store/client_file_load.h"

#include "platform/platform.h"
#include "state/locations.h"
#include "store/state_guard.h"

oauth_failure client_file_load(oauth_client& client, store_notes& notes) {
  path_1024 path;
  client_path(path);
  client.path = path.c_str();
  if (!platform_exists_not_dir(path.c_str())) return oauth_failure::client_missing;
  std::string warning = state_guard_readable_warning(
      client.path, "the OAuth client file (it holds the client secret)");
  if (!warning.empty()) notes.push_back(warning);
  wiped_heap_text text(read_file(path.c_str()).release());
  if (!text) return oauth_failure::client_invalid;
  return client_file_parse(text.get(), client);
}
