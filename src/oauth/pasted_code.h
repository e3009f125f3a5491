// The end of a sign-in that the user carries back by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/wipe.h"

// What the user pasted to finish: the bare code, or the whole address the browser landed on. The
// code is percent-decoded exactly once either way: the server may send its '/' as %2F, and the
// console passes the value as it stood in the address.
struct pasted_code {
  secret_string code;
  std::optional<secret_string> state;  // only from an address that carries one
  std::string error;                   // e.g. access_denied, when consent was refused
};
pasted_code pasted_code_parse(std::string_view text);
