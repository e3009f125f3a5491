// The select action: the login CLI makes another stored account the node's; the answer is the
// fresh status.
#include "cgi/actions/actions.h"
#include "cgi/change_body.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"

int action_select(const change_body& body) {
  email_text email;
  email_given given = email_given::absent;
  if (!change_email_take(body, email, given)) return exit_failure;
  if (given != email_given::address) {
    emit_error(http_bad_request, reason_bad_request, error_missing_email, detail_missing_email);
    return exit_failure;
  }
  {
    buf output;
    if (tool_answer({"--select", email.c_str()}, output,
                    {.error = error_select_failed, .detail = detail_select_failed}) == nullptr) {
      return exit_failure;
    }
  }
  return fresh_status_respond("{\"ok\":true,\"state\":\"selected\",");
}
