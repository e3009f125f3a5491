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

// While one lives, a failure that the command reports through tool_fail_with_code or
// tool_fail_with_sentence is also written as a refused sign-in or refresh, with its code: the
// commands' many failure paths need no call each.
class audit_refusals {
 public:
  explicit audit_refusals(audit_refusal kind);
  audit_refusals(const audit_refusals&) = delete;
  audit_refusals& operator=(const audit_refusals&) = delete;
  ~audit_refusals();

 private:
  audit_refusal outer_;
};

// Called by the two failure printers.
void audit_failure_reported(oauth_failure failure);
