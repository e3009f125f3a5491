/*
 * pasted_code_parse accepts what a person pastes, either a bare code or a whole redirect address
 * or query. It returns the code decoded once, the state if one was given, and an error the address
 * names.
 */
#include "oauth/pasted_code.h"

#include <gtest/gtest.h>

namespace {

TEST(PastedCode, BareCodeOrWholeAddress) {
  struct paste_case {
    const char* pasted;
    const char* code;
    const char* state;  // nullptr: none
  };
  // Pinned: whitespace and CRLF are trimmed, and a bare code is decoded once with '+' kept ("%25"
  // becomes "%"). A leading dash is allowed. In a query, code and state are found in any order,
  // the fragment is dropped and "codec=" is not taken for "code=".
  const paste_case cases[] = {
      {"4/0AbC-d_e", "4/0AbC-d_e", nullptr},
      {"  4/0AbC\r\n", "4/0AbC", nullptr},
      {"4%2F0AbC+x%25", "4/0AbC+x%", nullptr},  // decoded once, as the console passes it
      {"-starts-with-dash", "-starts-with-dash", nullptr},
      {"http://localhost/?code=4%2F0AbC&state=s1&iss=http%3A%2F%2F127.0.0.1", "4/0AbC", "s1"},
      {"http://localhost:8085/cb?state=s2&code=xyz#frag", "xyz", "s2"},
      {"code=abc&scope=openid+email", "abc", nullptr},
      {"http://localhost/?error=access_denied&state=s3", "", "s3"},
      {"http://localhost/?codec=no&code=yes", "yes", nullptr},
  };
  // cases[7] is the refused-consent address; the loop compares only code and state, so its error
  // is checked here.
  EXPECT_EQ(pasted_code_parse(cases[7].pasted).error, "access_denied");
  for (const paste_case& c : cases) {
    pasted_code parsed = pasted_code_parse(c.pasted);
    EXPECT_EQ(parsed.code, c.code) << c.pasted;
    EXPECT_EQ(parsed.state.value_or("<none>"), c.state != nullptr ? c.state : "<none>") << c.pasted;
  }
}

}  // namespace
