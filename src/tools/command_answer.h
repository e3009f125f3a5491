// A command's answer as a record: what it prints, what it says, how it failed and the exit status.
// Commands build these and return them; tool_output prints them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "oauth/failure.h"
#include "platform/wipe.h"
#include "store/store_notes.h"
#include "tools/audit_log.h"

inline constexpr int tool_exit_ok = 0;
inline constexpr int tool_exit_failed = 1;

struct command_answer {
  secret_string line;  // standard output: the JSON answer, or the bare token, with its line feed
  store_notes said;    // standard error, in order: the stores' notes, then the command's sentences
  oauth_failure failure = oauth_failure::none;
  audit_refusal refusal = audit_refusal::none;  // what a failure is in the system log, if anything
  int exit_status = tool_exit_ok;
};

// Each builder takes the notes gathered so far, to be said before its own words.

// The success: the answer as one JSON line, or a line of bare text.
command_answer tool_answer_ok(const nlohmann::ordered_json& answer, store_notes said = {});
command_answer tool_answer_text(std::string_view text, store_notes said = {});

// {"ok":false,"error":<short code>}; the sentence and detail are said.
command_answer tool_fail_with_code(oauth_failure failure, std::string_view detail,
                                   store_notes said = {});
// As tool_fail_with_code, with the members of `extra` (an object) after the code.
command_answer tool_fail_with_members(oauth_failure failure, std::string_view detail,
                                      const nlohmann::ordered_json& extra, store_notes said = {});
// {"ok":false,"error":<sentence>}, with the detail of a server or transport failure appended.
command_answer tool_fail_with_sentence(oauth_failure failure, std::string_view detail,
                                       store_notes said = {});

// The answer with `kind` as what its failure, if any, is recorded as in the system log.
command_answer audited_as(audit_refusal kind, command_answer answer);
