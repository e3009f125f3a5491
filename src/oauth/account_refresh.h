// Refreshing one stored account's access token, for the token tool and for the login tool's
// project commands. The caller holds the accounts lock and writes the book afterwards.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "oauth/client_file.h"
#include "oauth/failure.h"
#include "platform/wipe.h"

// Exchanges the account's refresh token and puts what came back into the account object: the
// access token and its expiry, a rotated refresh token, the granted scope and the end of
// time-limited access when the server reports them. Failures as token_refresh, and grant_expired
// when the server refuses a grant whose time-limited access has run out.
oauth_failure account_refresh(nlohmann::json& account, const oauth_client& client,
                              std::string& detail);

// The account's access token when at least min_lifetime_seconds of it are left and it is fit to
// use, else empty.
secret_string account_live_token(const nlohmann::json& account, std::int64_t min_lifetime_seconds);
