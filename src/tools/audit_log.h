// The record of every change the tools make to the node's sign-in, and of every one refused: one
// line each in the system log. A line names accounts, projects, paths and failure codes, never a
// token, a code, a verifier or the secret. When the program runs a tool for a web request, the
// client's address (REMOTE_ADDR) ends the line. Reading commands write nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "oauth/failure.h"

void audit_signed_in(std::string_view email, std::string_view project);
void audit_signed_out(std::string_view email, bool revoked);
void audit_switched(std::string_view email);
void audit_project_changed(std::string_view project);
void audit_adc_written(std::string_view path, std::string_view email);
void audit_adc_removed(const std::vector<std::string>& paths);

enum class audit_refusal { none, sign_in, refresh };

// A failure the command reported, written as a refused sign-in or refresh with its code; nothing
// for audit_refusal::none. Called by the one place that prints a command's answer.
void audit_refused(audit_refusal kind, oauth_failure failure);
