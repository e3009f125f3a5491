// The one place the tools print: exactly one JSON line on standard output, human words on standard
// error.
#pragma once

#include <string_view>

#include "tools/command_answer.h"

// How a record reaches the user: as its line on standard output, or in words that the caller
// (--interactive) writes itself with tool_print_words.
enum class answer_form { line, words };

// Says the record's words on standard error, then prints its line unless the form is words, and
// writes a refused sign-in or refresh to the system log. Returns the record's exit status.
int tool_print(const command_answer& answer, answer_form form = answer_form::line);
// Text for a person at a terminal, on standard output, as it stands.
void tool_print_words(std::string_view text);

// Answers --help (or -h) with the help text and --version with the tool's name and version, the
// same way for both tools. True when the command was one of these.
bool tool_answer_help_or_version(std::string_view command, std::string_view tool_name,
                                 std::string_view help_text);
