// Wiping a parsed document before it is freed.
#include "oauth/json_fields.h"

#include <gtest/gtest.h>

namespace {

// json_wipe overwrites the bytes of every string with zeros but keeps its length, inside arrays
// and objects at any depth. An empty string stays empty, and numbers and booleans keep their
// values.
TEST(JsonWipe, EveryStringAtEveryDepthIsZeroFilledInPlace) {
  nlohmann::json document = nlohmann::json::parse(
      R"([{"email":"a@x.test","refresh_token":"1//0gAbCdEfGhIjKlMnOpQrStUvWxYz","expires_at":17,
           "scopes":["openid",{"deep":"sec"}],"ok":true},""])");
  json_wipe(document);
  const nlohmann::json& account = document[0];
  EXPECT_EQ(account["email"], std::string(8, '\0'));
  EXPECT_EQ(account["refresh_token"], std::string(31, '\0'));
  EXPECT_EQ(account["scopes"][0], std::string(6, '\0'));
  EXPECT_EQ(account["scopes"][1]["deep"], std::string(3, '\0'));
  EXPECT_EQ(document[1], "");
  EXPECT_EQ(account["expires_at"], 17);  // what is not text stays
  EXPECT_EQ(account["ok"], true);
}

}  // namespace
