/*
 * Builds command_answer records. A success carries one JSON line or a bare text line with the
 * notes given. Every failure goes through `failed`, which adds the failure's sentence and detail
 * after the notes, sets the failed exit status and leaves the refusal at none. The failure
 * builders differ only in the JSON printed. audited_as then sets the refusal for the caller.
 */
#include "tools/command_answer.h"

#include <utility>

#include "oauth/json_fields.h"
#include "oauth/server_checks.h"

namespace {

std::string with_detail(std::string_view sentence, std::string_view detail) {
  std::string text(sentence);
  // The detail may hold a server's words: no control character of theirs reaches a terminal.
  if (!detail.empty()) text.append(" (").append(server_text_for_terminal(detail)).append(")");
  return text;
}

command_answer failed(oauth_failure failure, std::string_view detail,
                      const nlohmann::ordered_json& answer, store_notes said) {
  // Appended last, so the stores' notes are said before the command's own sentence.
  said.push_back(with_detail(failure_describe(failure).sentence, detail));
  return {json_line(answer), std::move(said), failure, audit_refusal::none, tool_exit_failed};
}

}  // namespace

command_answer tool_answer_ok(const nlohmann::ordered_json& answer, store_notes said) {
  return {json_line(answer), std::move(said)};
}

command_answer tool_answer_text(std::string_view text, store_notes said) {
  // Held as secret_string because the text may be a bare token.
  secret_string line(text);
  line += '\n';
  return {std::move(line), std::move(said)};
}

command_answer tool_fail_with_code(oauth_failure failure, std::string_view detail,
                                   store_notes said) {
  return tool_fail_with_members(failure, detail, nlohmann::ordered_json::object(), std::move(said));
}

command_answer tool_fail_with_members(oauth_failure failure, std::string_view detail,
                                      const nlohmann::ordered_json& extra, store_notes said) {
  nlohmann::ordered_json answer = {{"ok", false}, {"error", failure_describe(failure).code}};
  // update overwrites keys already present, so an "ok" or "error" in `extra` would replace the
  // code.
  answer.update(extra);
  return failed(failure, detail, answer, std::move(said));
}

command_answer tool_fail_with_sentence(oauth_failure failure, std::string_view detail,
                                       store_notes said) {
  failure_text text = failure_describe(failure);
  // The server's words, or the path or variable to mend: what the reader needs to act.
  bool detail_in_answer =
      failure == oauth_failure::server_error || failure == oauth_failure::server_unreachable ||
      failure == oauth_failure::env_unreadable || failure == oauth_failure::state_unsafe ||
      failure == oauth_failure::location_too_long || failure == oauth_failure::adc_refused ||
      failure == oauth_failure::reauth_required;
  std::string sentence =
      detail_in_answer ? with_detail(text.sentence, detail) : std::string(text.sentence);
  // The detail still reaches `failed`, so it is said on standard error for every failure.
  return failed(failure, detail, {{"ok", false}, {"error", sentence}, {"code", text.code}},
                std::move(said));
}

command_answer audited_as(audit_refusal kind, command_answer answer) {
  answer.refusal = kind;
  return answer;
}
