/*
 * Reads, writes and removes the pending sign-in marker, a JSON object of state, code_verifier,
 * redirect_uri and expires_at. pending_marker_text and pending_marker_parse are the two halves of
 * that format. Reading sorts a marker into none, expired, live or too_deep against the time the
 * caller passes.
 */
#include "store/pending_marker.h"

#include "oauth/json_fields.h"
#include "platform/private_files.h"
#include "state/locations.h"

std::string pending_path() {
  path_1024 path;
  pending_path(path);
  return path.c_str();
}

pending_found pending_marker_read(pending_login& pending, std::int64_t now) {
  wiped_heap_text text(read_file(pending_path().c_str()).release());
  if (!text) return pending_found::none;
  return pending_marker_parse(text.get(), pending, now);
}

pending_found pending_marker_parse(std::string_view text, pending_login& pending,
                                   std::int64_t now) {
  nlohmann::json marker;
  json_wiped_on_exit wiped(marker);
  // Only excessive depth is reported here; any other parse outcome goes on to the member checks.
  if (json_parse_state(text, marker) == state_json::too_deep) return pending_found::too_deep;
  pending.state = json_secret_member(marker, "state");
  pending.code_verifier = json_secret_member(marker, "code_verifier");
  pending.redirect_uri = json_text_member(marker, "redirect_uri");
  pending.expires_at = json_int_member(marker, "expires_at");
  // An empty state, code_verifier or redirect_uri makes the marker unusable, whatever its expiry.
  if (pending.state.empty() || pending.code_verifier.empty() || pending.redirect_uri.empty()) {
    return pending_found::none;
  }
  // It lapses at expires_at itself: with expires_at 1000, now 999 is live and now 1000 is expired.
  return now < pending.expires_at ? pending_found::live : pending_found::expired;
}

secret_string pending_marker_text(const pending_login& pending) {
  nlohmann::ordered_json marker = {{"state", std::string(pending.state)},
                                   {"code_verifier", std::string(pending.code_verifier)},
                                   {"redirect_uri", pending.redirect_uri},
                                   {"expires_at", pending.expires_at}};
  json_wiped_on_exit wiped(marker);
  return json_secret_line(marker);
}

bool pending_marker_write(const pending_login& pending) {
  return platform_replace_file(pending_path(), pending_marker_text(pending)) != 0;
}

bool pending_marker_remove() {
  return platform_remove_file(pending_path()) != 0;
}
