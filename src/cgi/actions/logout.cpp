// The logout action: the login CLI revokes and forgets an account (with {} the selected one);
// the answer is the fresh status and whether Google confirmed the revocation.
#include "cgi/actions/actions.h"
#include "cgi/change_body.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"
#include "text/json_reader.h"

int action_logout(const change_body& body) {
  email_text email;
  email_given given = email_given::absent;
  if (!change_email_take(body, email, given)) return exit_failure;
  // Only {} names the selected account: "" is more likely a form whose field was left empty.
  if (given == email_given::empty) {
    emit_error(http_bad_request, reason_bad_request, error_missing_email,
               detail_missing_email_logout);
    return exit_failure;
  }
  bool revoked = false;
  {
    constexpr tool_failure logout_failure{.error = error_logout_failed,
                                          .detail = detail_logout_failed};
    buf output;
    const char* line = email.empty()
                           ? tool_answer({"--logout"}, output, logout_failure)
                           : tool_answer({"--logout", email.c_str()}, output, logout_failure);
    if (line == nullptr) return exit_failure;
    revoked = json_bool_field(line, output.data + output.len, "revoked", 0) != 0;
  }

  return fresh_status_respond(revoked ? "{\"ok\":true,\"state\":\"signed_out\",\"revoked\":true,"
                                      : "{\"ok\":true,\"state\":\"signed_out\",\"revoked\":false,");
}
