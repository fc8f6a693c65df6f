/*
 * Checks the page, script and policy as plain text, without a browser, and runs the press check
 * and the paper reading directly. The text checks look for exact spellings, blanks and quotes
 * included, so rewording the HTML or the script can fail them even when the behaviour stays the
 * same.
 */
#include "apps/frserve/page.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/temp_dir.h"

namespace {

// Counts overlapping matches too, since the search goes on one character after the last hit: "aa"
// is found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The id is counted without its tag in the page that must lack it, so any leftover of the panel
// shows.
TEST(ServicePageTest, ThePaperPanelIsThereOnlyWhenAsked) {
  const std::string without = servicePage(false);
  const std::string with = servicePage(true);
  EXPECT_EQ(count(without, "paper-panel"), 0u);
  EXPECT_EQ(count(without, "<iframe"), 0u);
  EXPECT_EQ(count(with, "<section id=\"paper-panel\">"), 1u);
  // The paper's frame keeps its origin but runs no script.
  EXPECT_EQ(count(with, "<iframe id=\"paper\" title=\"the paper as it prints\" sandbox=\"allow-same-origin\">"), 1u);
  EXPECT_EQ(count(with, "allow-scripts"), 0u);
}

TEST(ServicePageTest, EachButtonHasItsAction) {
  const std::string page = servicePage(true);
  const std::string& script = serviceScript();
  std::vector<std::string> buttons;
  // Takes the action names in page order, so the list below also fixes the order of the buttons.
  const std::regex button("data-action=\"([a-z-]+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), button);
       it != std::sregex_iterator(); ++it) {
    buttons.push_back((*it)[1]);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"x-report", "shift-open", "shift-close", "test-receipt"}));
  const std::pair<const char*, const char*> paths[] = {{"x-report", "/api/reports/x"},
                                                       {"shift-open", "/api/shift/open"},
                                                       {"shift-close", "/api/shift/close"},
                                                       {"test-receipt", "/api/receipts"}};
  for (const auto& [name, path] : paths) {
    const size_t at = script.find("\"" + std::string(name) + "\": {");
    ASSERT_NE(at, std::string::npos) << name;
    // Both searches start at the action's own entry. They agree only if the first path after it is
    // the expected one, so a path that belongs to a later entry does not pass.
    EXPECT_EQ(script.find(std::string("path: \"") + path + "\"", at), script.find("path: \"", at)) << name;
  }
  // Every document request carries a fresh id; the report has none to carry.
  EXPECT_EQ(count(script, "id: freshId()"), 3u);
  // Every press sends a JSON body, with its type: frserve takes nothing else.
  EXPECT_EQ(count(script, "body: () => ("), 4u);
  EXPECT_EQ(count(script, "await call(\"POST\", actions[name].path, sent)"), 1u);
  EXPECT_EQ(count(script, "init.headers[\"Content-Type\"] = \"application/json\";"), 1u);
}

TEST(ServicePageTest, ThePageFetchesNothingFromElsewhereAndWritesNoMarkup) {
  for (const std::string& text : {servicePage(true), serviceScript()}) {
    // Any absolute address contains "://", so finding none rules out http and https links alike.
    EXPECT_EQ(count(text, "://"), 0u);
    for (const char* markup : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                               "new Function"}) {
      EXPECT_EQ(count(text, markup), 0u) << markup;
    }
  }
  const std::string page = servicePage(true);
  EXPECT_EQ(count(page, "<script"), 1u);
  EXPECT_EQ(count(page, "<script src=\"/page.js\" defer></script>"), 1u);
  // Looks for inline event handlers, such as a blank followed by onclick=, in any letter case; the
  // policy would keep them from running.
  EXPECT_FALSE(std::regex_search(page, std::regex("\\son[a-z]+=", std::regex::icase)));
  // The token is typed into a field that does not show it.
  EXPECT_EQ(count(page, "<input id=\"token\" type=\"password\""), 1u);
  const std::string policy = servicePagePolicy();
  // The semicolon right after the source is part of the match, so a second source added to the
  // directive fails here.
  EXPECT_EQ(count(policy, "script-src 'self';"), 1u);
  EXPECT_EQ(count(policy, "connect-src 'self';"), 1u);
  EXPECT_EQ(count(policy, "default-src 'none';"), 1u);
}

TEST(ServicePageTest, APressIsTakenOnlyWhenNoOtherSiteLedToThePage) {
  // The odd spellings fix the comparison as exact: other capitals or a trailing blank are refused
  // like an unknown value.
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"none", true},        {"same-origin", true}, {"same-site", false},
      {"cross-site", false}, {"Cross-Site", false}, {"same-origin ", false}, {"anything", false},
  };
  for (const auto& [fetchSite, allowed] : cases) EXPECT_EQ(pressMayComeFrom(fetchSite), allowed) << fetchSite;
}

TEST(ServicePageTest, ThePaperFileIsReadAgainOnlyWhenItChanged) {
  TempDir dir;
  const std::string path = dir.file("paper.html");
  std::string text, tag;
  EXPECT_EQ(readPaperFile(path, "", &text, &tag), PaperRead::kMissing);
  // A directory exists for stat() but is no regular file, so it counts as missing.
  EXPECT_EQ(readPaperFile(dir.path(), "", &text, &tag), PaperRead::kMissing);

  writeFileText(path, "<p>one</p>\n");
  ASSERT_EQ(readPaperFile(path, "", &text, &tag), PaperRead::kRead);
  EXPECT_EQ(text, "<p>one</p>\n");
  ASSERT_GT(tag.size(), 2u);
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
  const std::string first = tag;
  // Emptied first, so that the check below shows that kUnchanged leaves the text alone.
  text.clear();
  EXPECT_EQ(readPaperFile(path, first, &text, &tag), PaperRead::kUnchanged);
  EXPECT_EQ(text, "");
  EXPECT_EQ(tag, first);

  // The text grows from 11 to 22 bytes, so the tag differs by its size even if both writes get the
  // same time of change.
  writeFileText(path, "<p>one</p>\n<p>two</p>\n");
  ASSERT_EQ(readPaperFile(path, first, &text, &tag), PaperRead::kRead);
  EXPECT_EQ(text, "<p>one</p>\n<p>two</p>\n");
  EXPECT_NE(tag, first);
}

}  // namespace
