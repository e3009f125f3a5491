// The projects action: the selected account's projects as the login CLI lists them, written anew;
// on a failure, the tool's word on why discovery could not run.
#include "cgi/actions/actions.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/project_list.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"

int action_projects() {
  buf output;
  const char* line = tool_answer({"--projects"}, output,
                                 {.error = error_projects_failed,
                                  .detail = detail_projects_failed,
                                  .known_codes = projects_tool_codes,
                                  .project_note = true});
  if (line == nullptr) return exit_failure;
  return list_respond(line, output, project_list_write, error_projects_failed,
                      detail_projects_form);
}
