// The finish action: hand a pasted authorization code to the login CLI and, once it is accepted,
// answer with the fresh status.
#include "cgi/actions/actions.h"
#include "cgi/code_intake.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"
#include "text/json_reader.h"

namespace {

// The login CLI's word on a refused code passes on as it stands: the page shows it.
constexpr tool_failure finish_failure{.error = error_finish_failed,
                                      .detail = detail_code_rejected,
                                      .silent_detail = detail_finish_no_json,
                                      .any_error = true};

}  // namespace

int action_finish(const request& req) {
  code_text code;
  if (!code_take_raw(req, code)) {
    emit_error(http_bad_request, reason_bad_request, error_missing_code, detail_missing_code);
    return exit_failure;
  }
  code_percent_decode(code.bytes);
  trim_tail(code.bytes);
  code_extract(code);
  if (!code_is_acceptable(code.view())) {
    emit_error(http_bad_request, reason_bad_request, error_invalid_code, detail_invalid_code);
    return exit_failure;
  }
  {
    buf output;
    if (tool_answer({"--finish", code.c_str()}, output, finish_failure) == nullptr) {
      return exit_failure;
    }
  }
  return fresh_status_respond("{\"ok\":true,\"state\":\"done\",");
}
