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

TEST(ServicePageTest, EachButtonHasItsActionOnItsRegister) {
  const std::string& script = serviceScript();
  // The buttons are made from the actions table, one set in every panel.
  std::vector<std::string> buttons;
  const std::regex action("\n    \"([a-z-]+)\": \\{");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), action); it != std::sregex_iterator(); ++it) {
    buttons.push_back((*it)[1]);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"x-report", "shift-open", "shift-close", "test-receipt", "cancel",
                                               "print-text"}));
  const std::pair<const char*, const char*> paths[] = {
      {"x-report", "/reports/x"}, {"shift-open", "/shift/open"},         {"shift-close", "/shift/close"},
      {"test-receipt", "/receipts"}, {"cancel", "/document/cancel"}, {"print-text", "/print"}};
  for (const auto& [name, path] : paths) {
    const size_t at = script.find("\"" + std::string(name) + "\": {");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(script.find(std::string("path: \"") + path + "\"", at), script.find("path: \"", at)) << name;
  }
  // Every path is under the panel's register.
  EXPECT_EQ(count(script, "\"/api/registers/\" + encodeURIComponent(panel.name) + path"), 1u);
  EXPECT_EQ(count(script, "await call(\"POST\", registerPath(panel, actions[name].path), sent)"), 1u);
  // Every document request carries a fresh id; the others have none to carry.
  EXPECT_EQ(count(script, "id: freshId()"), 3u);
  // Every press sends a JSON body, with its type: frserve takes nothing else.
  EXPECT_EQ(count(script, "body: (panel) => ("), 6u);
  EXPECT_EQ(count(script, "text: panel.text.value"), 1u);
  EXPECT_EQ(count(script, "init.headers[\"Content-Type\"] = \"application/json\";"), 1u);
  // The page itself has no buttons of a register: it has none before the
  // list came.
  EXPECT_EQ(count(servicePage(true), "data-action"), 0u);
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
