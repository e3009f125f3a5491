// The project action: the login CLI makes a project the selected account's (and the node's); the
// answer is the fresh status.
#include "cgi/actions/actions.h"
#include "cgi/change_body.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/project_list.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"

int action_project(const change_body& body) {
  project_id_text project;
  {
    std::string_view id;
    if (!change_body_text(body, "project_id", id) || !project_id_is_acceptable(id)) {
      emit_error(http_bad_request, reason_bad_request, error_invalid_project,
                 detail_invalid_project);
      return exit_failure;
    }
    project.assign(id);
  }
  {
    buf output;
    if (tool_answer({"--project", project.c_str()}, output,
                    {.error = error_project_failed,
                     .detail = detail_project_failed,
                     .known_codes = project_tool_codes,
                     .project_note = true}) == nullptr) {
      return exit_failure;
    }
  }
  return fresh_status_respond("{\"ok\":true,\"state\":\"project\",");
}
