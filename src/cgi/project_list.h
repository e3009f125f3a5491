// The Google Cloud projects of the selected account, as the login CLI lists them: the check of a
// project id, the list written anew for the client, and which of the tool's codes the project
// actions pass on.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/buf.h"
#include "text/fixed_text.h"

inline constexpr std::size_t project_id_min_bytes = 6;
inline constexpr std::size_t project_id_max_bytes = 30;
using project_id_text = fixed_text<project_id_max_bytes + 1>;

// More projects than this in one answer means the answer is not a list the page can show.
inline constexpr int project_list_limit = 500;

// True for 6 to 30 bytes of lower-case letters, digits and hyphens, not starting with a hyphen that
// the login CLI could take for a switch.
bool project_id_is_acceptable(std::string_view id);

// True for a word that says where an account's project came from, or for the empty word.
bool project_source_is_known(std::string_view source);

// The list document {"ok":true,"selected","source","projects":[{"project_id","name"},...]} from
// the tool's answer line, or false when the answer is not in its form.
bool project_list_write(const char* line, const char* end, buf& document);

// The tool's failure codes that reach the client as they are; any other becomes the action's own.
inline constexpr std::string_view projects_tool_codes[] = {
    "no_account",     "service_disabled", "server_unreachable", "server_error",   "reauth_required",
    "invalid_grant",  "grant_expired",    "accounts_broken",    "storage_failed", "busy",
    "env_unreadable", "state_unsafe",     "location_too_long",  "client_missing", "client_invalid"};
inline constexpr std::string_view project_tool_codes[] = {"unknown_project",
                                                          "project_not_usable",
                                                          "no_account",
                                                          "usage",
                                                          "server_unreachable",
                                                          "server_error",
                                                          "service_disabled",
                                                          "reauth_required",
                                                          "invalid_grant",
                                                          "grant_expired",
                                                          "accounts_broken",
                                                          "storage_failed",
                                                          "busy",
                                                          "env_unreadable",
                                                          "state_unsafe",
                                                          "location_too_long",
                                                          "client_missing",
                                                          "client_invalid"};
