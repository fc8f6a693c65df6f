/*
 * Checks the name test, the name cut and the masking of arguments separately. The first two go
 * straight to the functions with literal strings; the masking runs on writable copies of whole
 * command lines, because it changes the text its argv points to.
 */
#include "client/password_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PasswordOptions, EveryOptionNamedLikeAPasswordIsOneAndNoOtherOptionOfTheTools) {
  // Between them these spellings reach the fragments through capitals, dashes, underscores and
  // slips: --pass-word matches as password, --pssword only through ssw.
  const std::vector<std::string> passwordLike = {
      "--password", "--passw", "--PASSWD=1", "--pwd", "-pw", "--pass-word", "--service-password=31337",
      "--service_password", "--Service-Passwort", "--pasword", "--pssword", "--secret", "--admin-PW=4", "--new-password"};
  for (const std::string& arg : passwordLike) EXPECT_TRUE(looksLikePasswordOption(arg)) << arg;
  // Near misses: --paper and --spacing hold pa but not pas, password has no leading dash, and a
  // lone - is shorter than the two characters required.
  const std::vector<std::string> others = {
      "--port", "--paper", "--cashier", "--no-sd", "--fast", "--clock", "--device-id", "--trace",
      "--json", "--timeout", "--listen", "--journal", "--token-file", "--allow-origin", "--new-name",
      "--permissions", "--percent", "--place", "--pid", "--spacing", "--address", "--amount", "--user",
      "31337", "password", "-", "--", "-c", "-d", "-s"};
  for (const std::string& arg : others) EXPECT_FALSE(looksLikePasswordOption(arg)) << arg;
}

// Cutting at the first sign keeps the rest of a value such as a=b out of a message.
TEST(PasswordOptions, TheNameEndsAtTheFirstEqualsSign) {
  EXPECT_EQ(optionNameOf("--passw=31337"), "--passw");
  EXPECT_EQ(optionNameOf("--passw=a=b"), "--passw");
  EXPECT_EQ(optionNameOf("--passw"), "--passw");
  EXPECT_EQ(optionNameOf("=1"), "");
}

TEST(PasswordOptions, OnlyThePasswordOptionsValuesAreOverwrittenInTheArguments) {
  struct Case {
    std::vector<std::string> given, left;
  };
  const std::vector<Case> cases = {
      {{"frhost", "--password", "31337", "--port", "DIR/host", "status"},
       {"frhost", "--password", "*****", "--port", "DIR/host", "status"}},
      {{"frhost", "--password=31337", "table", "set", "--new-password", "4711"},
       {"frhost", "--password=*****", "table", "set", "--new-password", "****"}},
      {{"fremu", "--service-password", "30", "--no-sd", "DIR", "-s"},
       {"fremu", "--service-password", "**", "--no-sd", "DIR", "-s"}},
      {{"fremu", "--servce-pasword=99", "DIR"}, {"fremu", "--servce-pasword=**", "DIR"}},
      // The last argument has no value after it; the program's name is never looked at.
      {{"--password", "--trace", "t", "--password"}, {"--password", "--trace", "t", "--password"}},
      {{"frhost", "--password="}, {"frhost", "--password="}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<char>> texts;
    std::vector<char*> argv;
    // Each copy takes size + 1 characters so that its terminating null comes along; strchr and
    // strlen need it.
    for (const std::string& arg : c.given) texts.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
    for (std::vector<char>& text : texts) argv.push_back(text.data());
    hidePasswordArguments(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> left;
    for (char* arg : argv) left.emplace_back(arg);
    EXPECT_EQ(left, c.left) << c.given[1];
  }
}

}  // namespace
