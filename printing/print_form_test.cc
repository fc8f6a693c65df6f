/*
 * Pins the exact bytes a PrintForm renders: an attribute prefix, then the lines laid out and ended
 * by LF, then a cut sequence when render() is called with true. Text enters through addText, the
 * text constructor or styledForm, attributes can be replaced at any time before rendering, and
 * render() combines the two on demand. Expected output is built from byte constants and small
 * helpers. Paper width comes from a process-wide default that attributes pick up when constructed,
 * so tests that depend on it hold a scoped override first.
 */
#include "printing/print_form.h"

#include <gtest/gtest.h>

#include <utility>

#include "printing/escpos.h"
#include "printing/print_testing.h"

namespace {

using printing_test::makeAttributes;
using printing_test::repeat;
using printing_test::spaces;

// The prefix expected for body(), spelled out byte by byte instead of taken from the encoder, so a
// change in the encoding shows up in the tests that use it.
const Bytes kBodyPrefix = {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01,
                           0x1B, 0x21, 0x01, 0x1D, 0x42, 0x00};
// What render(true) adds after the last line, and render(false) leaves out.
const Bytes kCut = {0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69};

// Asks the production encoder for the prefix. Tests that use it check where the prefix stands and
// which attributes it was made from, not its byte values.
Bytes prefixOf(const PrintAttributes& attributes) {
  Bytes prefix;
  escpos::appendAttributePrefix(attributes, &prefix);
  return prefix;
}

// Plain left-aligned text on narrow paper, where a line holds 44 characters; the space counts
// expected below start from that width.
PrintAttributes body() { return makeAttributes(60, 1, PrintAttributes::kStyleLeft); }

TEST(PrintFormTest, NewFormIsAnEmptyTextFormWithDefaults) {
  PrintForm form(PrintForm::Kind::Text);
  EXPECT_EQ(form.kind(), PrintForm::Kind::Text);
  EXPECT_EQ(form.parameter(), -1);
  EXPECT_TRUE(form.lines().empty());
  EXPECT_EQ(form.attributes(), PrintAttributes());
}

TEST(PrintFormTest, NewFormTakesTheDefaultWidthOfItsTime) {
  // Must exist before the form: the form's attributes take the default width when they are
  // constructed and do not follow it later.
  ScopedDefaultPaperWidth wide(80);
  PrintForm form;
  EXPECT_EQ(form.attributes().paperWidth(), 80u);
}

// A text with n line feeds gives n + 1 lines, so a final LF adds an empty line and an empty text
// still adds one.
TEST(PrintFormTest, AddTextSplitsAtEveryLineFeed) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\nB", {"A", "B"}},
      {"A\n", {"A", ""}},
      {"", {""}},
      {"\n\n", {"", "", ""}},
      {"\nA\n\nB", {"", "A", "", "B"}},
      {"one line", {"one line"}},
  };
  for (const auto& c : cases) {
    PrintForm form;
    EXPECT_TRUE(form.addText(c.text));
    EXPECT_EQ(form.lines(), c.lines) << "text '" << c.text << "'";
  }
}

TEST(PrintFormTest, AddTextAppendsAfterEarlierLines) {
  PrintForm form;
  form.addText("A\nB");
  form.addText("C");
  EXPECT_EQ(form.lines(), (std::vector<std::string>{"A", "B", "C"}));
}

// Unlike addText, the constructor does not split: the LF stays inside the single line and reaches
// the output as it is.
TEST(PrintFormTest, TextConstructorKeepsOneLineWithItsLineFeeds) {
  PrintForm form("A\nB", body());
  EXPECT_EQ(form.kind(), PrintForm::Kind::Text);
  EXPECT_EQ(form.parameter(), -1);
  EXPECT_EQ(form.lines(), (std::vector<std::string>{"A\nB"}));
  EXPECT_EQ(form.render(false), concat({kBodyPrefix, bytesOf("A\nB\n")}));
}

TEST(PrintFormTest, StyledFormTakesFontStyleAndTheLinesOfEachText) {
  ScopedDefaultPaperWidth width(80);
  const PrintForm form = styledForm(3, PrintAttributes::kStyleTitle, {"A\nB", "C"});
  EXPECT_EQ(form.kind(), PrintForm::Kind::Text);
  EXPECT_EQ(form.attributes(), makeAttributes(80, 3, PrintAttributes::kStyleTitle));
  EXPECT_EQ(form.lines(), (std::vector<std::string>{"A", "B", "C"}));
  // Without texts there are no lines, so only the prefix is left.
  EXPECT_EQ(styledForm(1, PrintAttributes::kStyleLeft).render(false),
            prefixOf(makeAttributes(80, 1, PrintAttributes::kStyleLeft)));
}

TEST(PrintFormTest, LineFeedInsideALineCountsAsOneCharacter) {
  // Three characters: centred on 44 they take (44 - 3) / 2 spaces.
  const PrintAttributes centred = makeAttributes(60, 1, PrintAttributes::kStyleCentred);
  PrintForm form("A\nB", centred);
  EXPECT_EQ(form.render(false),
            concat({prefixOf(centred), bytesOf(spaces(20) + "A\nB\n")}));
}

TEST(PrintFormTest, EmptyFormRendersThePrefixAlone) {
  PrintForm form;
  form.setAttributes(body());
  EXPECT_EQ(form.render(false), kBodyPrefix);
  // The cut does not depend on there being text; an empty form can still end the document.
  EXPECT_EQ(form.render(true), concat({kBodyPrefix, kCut}));
  EXPECT_EQ(form.render(true).size(),
            escpos::kAttributePrefixSize + escpos::kEndOfDocumentSize);
}

TEST(PrintFormTest, RendersEachLineLaidOutAndEndedByLineFeed) {
  PrintForm form;
  form.addText("abcd\tefghij\n\n" + repeat('w', 50));
  form.setAttributes(body());
  // The TAB line has 11 characters, so 44 - 11 + 1 = 34 spaces replace the TAB. The empty line
  // gives a lone LF, and the 50 letters break into 44 and 6.
  const Bytes expected = concat({kBodyPrefix,
                                 bytesOf("abcd" + spaces(34) + "efghij\n"),
                                 bytesOf("\n"),
                                 bytesOf(repeat('w', 44) + "\n" + repeat('w', 6) + "\n"),
                                 kCut});
  EXPECT_EQ(form.render(true), expected);
}

// Layout happens in render(), not in addText, so the last attributes set govern all lines:
// right-aligned, "abc" gets 44 - 3 = 41 spaces.
TEST(PrintFormTest, AttributesSetLaterApplyToEarlierLines) {
  PrintForm form;
  form.addText("abc");
  const PrintAttributes right = makeAttributes(60, 1, 0x02000000);
  form.setAttributes(right);
  EXPECT_EQ(form.attributes(), right);
  EXPECT_EQ(form.render(false), concat({prefixOf(right), bytesOf(spaces(41) + "abc\n")}));
}

// The text splits into an empty line, "ABCD" and another empty line. On narrow paper a headline
// line holds 22 characters, so software centring puts 11 spaces on each empty line and (22 - 4) /
// 2 = 9 before "ABCD". On wide paper no spaces are added and the third prefix byte differs
// instead, leaving the centring to the printer.
TEST(PrintFormTest, HeadlineOnNarrowAndWidePaper) {
  const struct {
    uint8_t paperWidth;
    Bytes expected;
  } cases[] = {
      {60, concat({{0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01, 0x1B, 0x21, 0x39, 0x1D, 0x42, 0x00},
                   bytesOf(spaces(11) + "\n" + spaces(9) + "ABCD\n" + spaces(11) + "\n"),
                   kCut})},
      {80, concat({{0x1B, 0x61, 0x01, 0x1B, 0x33, 0x01, 0x1B, 0x21, 0x39, 0x1D, 0x42, 0x00},
                   bytesOf("\nABCD\n\n"), kCut})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.paperWidth));
    ScopedDefaultPaperWidth width(c.paperWidth);
    PrintAttributes headline;
    headline.setFont(0);
    headline.setStyle(PrintAttributes::kStyleHeadline);
    PrintForm form;
    form.addText("\nABCD\n");
    form.setAttributes(headline);
    EXPECT_EQ(form.render(true), c.expected);
  }
}

// Wrapping the 60 characters changes only the output; the stored line stays whole, so a second
// rendering gives the same bytes.
TEST(PrintFormTest, RenderingLeavesTheFormAsItWas) {
  PrintForm form;
  form.addText(repeat('x', 60) + "\nend");
  form.setAttributes(body());
  const Bytes first = form.render(true);
  EXPECT_EQ(form.render(true), first);
  EXPECT_EQ(form.lines(), (std::vector<std::string>{repeat('x', 60), "end"}));
}

// A kind other than Text yields no bytes at all, not even the prefix or the cut.
TEST(PrintFormTest, FormOfAnotherKindTakesNoTextAndRendersNothing) {
  PrintForm form(static_cast<PrintForm::Kind>(1));
  EXPECT_FALSE(form.addText("A\nB"));
  EXPECT_TRUE(form.lines().empty());
  EXPECT_TRUE(form.render(false).empty());
  EXPECT_TRUE(form.render(true).empty());
}

TEST(PrintFormTest, MovedFormKeepsItsLinesAndAttributes) {
  PrintForm form;
  form.addText("A\nB");
  form.setAttributes(body());
  const Bytes rendered = form.render(false);
  PrintForm moved = std::move(form);
  EXPECT_EQ(moved.render(false), rendered);
  // The moved-from form is given a fresh value before it is used again, so nothing here depends on
  // what the move left behind.
  form = PrintForm();
  form.addText("C");
  EXPECT_EQ(form.lines(), (std::vector<std::string>{"C"}));
}

TEST(PrintFormTest, FormsOfDifferentAttributesConcatenateWithoutCarryOver) {
  const PrintAttributes title = makeAttributes(60, 1, PrintAttributes::kStyleTitle);
  PrintForm head("X", title);
  PrintForm rest("Y", body());
  // Only the last form is rendered with the cut, so the joined output is one document. Each form
  // starts with its own prefix, which is what stops the title's attributes from reaching "Y".
  Bytes out = head.render(false);
  const Bytes tail = rest.render(true);
  out.insert(out.end(), tail.begin(), tail.end());
  EXPECT_EQ(out, concat({prefixOf(title), bytesOf(spaces(21) + "X\n"), kBodyPrefix,
                         bytesOf("Y\n"), kCut}));
}

}  // namespace
