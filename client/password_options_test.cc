#include "client/password_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PasswordOptions, EveryOptionNamedLikeAPasswordIsOneAndNoOtherOptionOfTheTools) {
  const std::vector<std::string> passwordLike = {
      "--password", "--passw", "--PASSWD=1", "--pwd", "-pw", "--pass-word", "--service-password=31337",
      "--service_password", "--Service-Passwort", "--pasword", "--pssword", "--secret", "--admin-PW=4", "--new-password"};
  for (const std::string& arg : passwordLike) EXPECT_TRUE(looksLikePasswordOption(arg)) << arg;
  const std::vector<std::string> others = {
      "--port", "--paper", "--cashier", "--no-sd", "--fast", "--clock", "--device-id", "--trace",
      "--json", "--timeout", "--listen", "--journal", "--token-file", "--allow-origin", "--new-name",
      "--permissions", "--percent", "--place", "--pid", "--spacing", "--address", "--amount", "--user",
      "31337", "password", "-", "--", "-c", "-d", "-s"};
  for (const std::string& arg : others) EXPECT_FALSE(looksLikePasswordOption(arg)) << arg;
}

TEST(PasswordOptions, TheNameEndsAtTheFirstEqualsSign) {
  EXPECT_EQ(optionNameOf("--passw=31337"), "--passw");
  EXPECT_EQ(optionNameOf("--passw=a=b"), "--passw");
  EXPECT_EQ(optionNameOf("--passw"), "--passw");
  EXPECT_EQ(optionNameOf("=1"), "");
}

}  // namespace
