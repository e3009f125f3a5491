// Which Google Cloud project an account bills its calls to: discovered at sign-in, chosen by the
// operator, kept in the account's object (project_id, project_source, project_usable), and
// followed by the environment file's GOOGLE_PROJECT_ID for the selected account. An operator's own
// GOOGLE_PROJECT_ID is never replaced: the tools count the value as theirs only when it is empty,
// the client's project, or a project some stored account holds.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "oauth/client_file.h"

struct project_pick {
  std::string project_id;
  std::string source;    // kept, client, only, none, chosen, or operator
  std::size_t seen = 0;  // the projects listed, when none was chosen
  bool usable = false;   // passed the use check
  bool listed = false;   // the listing ran, so `seen` counts
  std::string note;      // why discovery could not run, in words
  std::string activation_url;
};

// The finish's rules: the account's earlier project when it still passes the use check; else the
// client's project when the account may use it; else the only active project it sees; else none.
// When the Resource Manager cannot be asked, the client's project with a note saying why.
project_pick project_discover(std::string_view access_token, std::string_view earlier_project,
                              const oauth_client& client);

// Records the pick in the account's object.
void project_store(nlohmann::json& account, const project_pick& pick);

// The operator's own GOOGLE_PROJECT_ID in the environment text, or empty when the value is the
// tools' to change. `accounts` is the book as it was before the change at hand.
std::string project_operator_value(std::string_view env_text, const nlohmann::json& accounts,
                                   std::string_view client_project);

// The environment text with GOOGLE_PROJECT_ID following the project of the account `email` in
// `accounts` (none when email is empty), unless the operator set a value of their own.
std::string project_env_follow(std::string_view env_text, std::string_view email,
                               const nlohmann::json& accounts);

// The members --list adds to an account: project_id and project_source (for the selected account
// the operator's own value when one is set), hd, and refresh_expires_at (0: no end).
nlohmann::ordered_json project_list_members(const nlohmann::json& account,
                                            const nlohmann::json& accounts, bool selected);

// The project the ADC file may name as its quota project for this account: the one in use when it
// passed the use check; else empty, with why in `reason`.
std::string project_for_adc(const nlohmann::json& account, std::string& reason);
