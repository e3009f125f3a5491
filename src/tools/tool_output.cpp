/*
 * tool_print is the single exit path for a command's record: it logs a refusal to the audit log,
 * writes each sentence of its words to standard error with a newline, then writes its line to
 * standard output and hands back its exit status for main to return. tool_answer_help_or_version
 * gives both tools the same help and version answers.
 */
#include "tools/tool_output.h"

#include <cstdio>
#include <string>

#include "product.h"
#include "tools/audit_log.h"

namespace {

// Each write is flushed at once, so the words on standard error are out before the line on
// standard output is written.
void write_out(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int tool_print(const command_answer& answer, answer_form form) {
  if (answer.failure != oauth_failure::none) audit_refused(answer.refusal, answer.failure);
  for (const std::string& words : answer.said) write_out(stderr, words + "\n");
  // The line is written as it stands; unlike the words, no newline is added here.
  if (form == answer_form::line) write_out(stdout, answer.line);
  return answer.exit_status;
}

void tool_print_words(std::string_view text) {
  write_out(stdout, text);
}

bool tool_answer_help_or_version(std::string_view command, std::string_view tool_name,
                                 std::string_view help_text) {
  if (command == "--help" || command == "-h") {
    write_out(stdout, help_text);
  } else if (command == "--version") {
    // The two literals and PRODUCT_VERSION are joined at compile time, so the macro must expand to
    // a string literal.
    write_out(stdout, std::string(tool_name) + " " PRODUCT_VERSION "\n");
  } else {
    return false;
  }
  return true;
}
