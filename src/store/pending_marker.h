// The marker of a sign-in that was started and not finished: what --finish needs to redeem the
// code, and when the attempt lapses. Its mere presence is what the console shows as pending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wipe.h"

inline constexpr std::int64_t pending_lifetime_seconds = std::int64_t{15} * 60;

struct pending_login {
  secret_string state;
  secret_string code_verifier;
  std::string redirect_uri;
  std::int64_t expires_at = 0;  // Unix seconds
};

// too_deep: a marker nested too deeply to be read safely (the tools never write one).
enum class pending_found { none, expired, live, too_deep };

std::string pending_path();

// A marker that cannot be read or parsed counts as none: it cannot be finished anyway.
pending_found pending_marker_read(pending_login& pending, std::int64_t now);
// The parsing half, on the marker's text.
pending_found pending_marker_parse(std::string_view text, pending_login& pending, std::int64_t now);
// The marker's text as it is written.
secret_string pending_marker_text(const pending_login& pending);
bool pending_marker_write(const pending_login& pending);
bool pending_marker_remove();
