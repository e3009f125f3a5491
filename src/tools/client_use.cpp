/*
 * Loads the client file, says each note it gathered, and returns the load's failure.
 */
#include "tools/client_use.h"

#include <string>

#include "tools/tool_output.h"

oauth_failure client_load_for_command(oauth_client& client) {
  store_notes notes;
  oauth_failure failure = client_file_load(client, notes);
  for (const std::string& note : notes) tool_say(note);
  return failure;
}
