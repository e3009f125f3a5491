/*
 * Turns pasted text into a pasted_code. The text is trimmed, then read either as a bare code or as
 * an address or query that holds code, state and error. Each decoded value is handed to
 * secret_taken_from, never kept as plain text.
 */
#include "oauth/pasted_code.h"

#include "net/url_text.h"

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // For example, "  abc\n" gives first 2 and last 4, so substr(2, 3) is "abc". Text made only of
  // blanks gives an empty view.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

pasted_code pasted_code_parse(std::string_view text) {
  text = trim(text);
  pasted_code pasted;
  // Codes are URL-safe and never hold '=' or '?', so either byte marks a pasted address or query.
  if (text.find_first_of("?=") == std::string_view::npos) {
    std::string code = url_percent_decode(text);
    pasted.code = secret_taken_from(code);
    return pasted;
  }
  // An address without a code member leaves code empty, which finish reports as missing_code
  // unless error is access_denied.
  std::optional<std::string> code = url_query_value(text, "code");
  if (code) pasted.code = secret_taken_from(*code);
  std::optional<std::string> state = url_query_value(text, "state");
  if (state) pasted.state = secret_taken_from(*state);
  pasted.error = url_query_value(text, "error").value_or("");
  return pasted;
}
