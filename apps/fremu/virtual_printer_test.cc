/*
 * Feeds raw ESC/POS bytes to VirtualPrinter and checks the bytes it answers and the paper files it
 * leaves. Each fixture test gets its own temporary directory with one printer on it. setStatus()
 * writes the file that feed() reads again at a status request, while paper() and paperBytes()
 * return everything appended so far. The paper files only grow, so a test that sends several
 * pieces compares against an expectation it accumulates.
 */
#include "fremu/virtual_printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "printing/escpos.h"
#include "printing/print_attributes.h"
#include "printing/print_form.h"
#include "tests/support/temp_dir.h"
#include "tests/support/code_page_conversion.h"

namespace {

const Bytes kStatusRequest = {0x1B, 0x76};
const std::string kItogo = "\x88\x92\x8E\x83\x8E";  // "ИТОГО" in code page 866

// Hex prefix and digits take either case, but the words do not, so "OUT" falls through to 0x00.
// "0x" and "0x123" fail on length (3 or 4 characters are needed) and "0xZZ" on its digits.
TEST(StatusAnswerTest, EachStatusText) {
  struct Case {
    std::string text;
    std::optional<uint8_t> answer;
  } cases[] = {
      {"", 0x00},           {"ok", 0x00},         {"ok\n", 0x00},       {" \tnear-end \r\n", 0x03},
      {"out", 0x0C},        {"out\n", 0x0C},      {"offline", std::nullopt}, {"offline\n", std::nullopt},
      {"0x0F", 0x0F},       {"0XaB\n", 0xAB},     {"0x7", 0x07},        {"0x00", 0x00},
      {"0xFF", 0xFF},       {"0x", 0x00},         {"0x123", 0x00},      {"0xZZ", 0x00},
      {"OUT", 0x00},        {"paper", 0x00},      {"near-end out", 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, statusAnswerFor(c.text)) << "'" << c.text << "'";
}

class VirtualPrinterTest : public ::testing::Test {
 protected:
  Bytes send(const Bytes& bytes) { return printer_.feed(bytes); }
  Bytes send(const std::string& text) { return printer_.feed(bytesOf(text)); }
  void setStatus(const std::string& text) { writeFileText(dir_.file("printer-status"), text); }
  std::string paper() const { return readFileText(dir_.file("paper.txt")); }
  Bytes paperBytes() const { return readFileBytes(dir_.file("paper.bin")); }

  // Declared before printer_, whose initialiser calls dir_.path(): members are built in
  // declaration order.
  TempDir dir_;
  VirtualPrinter printer_{dir_.path()};
};

TEST_F(VirtualPrinterTest, StatusAnswersFollowTheFileAtEveryRequest) {
  EXPECT_EQ(Bytes{0x00}, send(kStatusRequest)) << "no file";
  struct Case {
    std::string status;
    Bytes answer;
  } cases[] = {
      {"ok\n", {0x00}}, {"near-end\n", {0x03}}, {"out\n", {0x0C}}, {"offline\n", {}},
      {"0x0F\n", {0x0F}}, {"jammed\n", {0x00}}, {"", {0x00}},
  };
  // One printer serves all the cases, so this also shows that no status is remembered: after
  // "offline" gives no byte, "0x0F" is answered again.
  for (const Case& c : cases) {
    setStatus(c.status);
    EXPECT_EQ(c.answer, send(kStatusRequest)) << c.status;
  }
}

TEST_F(VirtualPrinterTest, EveryRequestOfOneSendIsAnswered) {
  setStatus("near-end");
  EXPECT_EQ((Bytes{0x03, 0x03}), send(Bytes{0x1B, 0x76, 'x', 0x1B, 0x76}));
}

TEST_F(VirtualPrinterTest, ParameterBytesAreNeitherRequestsNorLineEnds) {
  // ESC 3 ESC, then "v": text, not a status request; ESC a LF: no line end.
  EXPECT_EQ(Bytes{}, send(Bytes{0x1B, 0x33, 0x1B, 'v', 0x1B, 0x61, 0x0A, 'w', 0x0A}));
  // Only the last LF ends a line, so "v" and "w" share it.
  EXPECT_EQ("vw\n", paper());
}

TEST_F(VirtualPrinterTest, PaperBinHoldsEveryByteInOrder) {
  // The third piece stops inside GS P, whose two parameters come with the fourth. The raw file
  // still has to match after each piece, because feed() appends the bytes before it parses them.
  const Bytes pieces[] = {{0x1B, 0x40}, {0x1B, 0x76}, {0x1D, 0x64, 0x00, 0x1D, 0x50}, {0x00, 0x00}, {'a', 0x0D, 0x0A}};
  Bytes all;
  for (const Bytes& piece : pieces) {
    send(piece);
    all.insert(all.end(), piece.begin(), piece.end());
    EXPECT_EQ(all, paperBytes());
  }
}

// An empty feed must return before the open, since O_CREAT would leave an empty file behind.
TEST_F(VirtualPrinterTest, NothingIsWrittenBeforeBytesArrive) {
  send(Bytes{});
  EXPECT_FALSE(std::ifstream(dir_.file("paper.bin")).good());
  EXPECT_FALSE(std::ifstream(dir_.file("paper.txt")).good());
}

TEST_F(VirtualPrinterTest, TextIsDecodedAndLaidOutAsSent) {
  SKIP_WITHOUT_CP866_CONVERSION();
  send("   " + kItogo + "  \t=1.00  ");
  EXPECT_EQ("", paper()) << "a line shows once it is ended";
  // CR leaves no trace; the first LF ends the held line and the second adds an empty one.
  send("\r\n\n");
  EXPECT_EQ("   ИТОГО  \t=1.00  \n\n", paper());
}

TEST_F(VirtualPrinterTest, CutsEndTheLineFirst) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string paper;
  } cases[] = {
      {"ESC i after LF", {'a', 0x0A, 0x1B, 0x69}, "a\n--- cut ---\n"},
      {"ESC i inside a line", {'a', 0x1B, 0x69}, "a\n--- cut ---\n"},
      {"ESC m", {'b', 0x1B, 0x6D}, "b\n--- cut ---\n"},
      {"GS V 1", {0x1D, 0x56, 0x01}, "--- cut ---\n"},
      {"GS V 66 n", {'c', 0x1D, 0x56, 66, 0x0A}, "c\n--- cut ---\n"},
  };
  // In the last case 0x0A is the parameter of GS V 66; taken for a line feed, it would add an
  // empty line after the cut.
  std::string expected;
  for (const Case& c : cases) {
    send(c.bytes);
    expected += c.paper;
    EXPECT_EQ(expected, paper()) << c.name;
  }
}

TEST_F(VirtualPrinterTest, InitialiseDropsTheUnprintedLine) {
  send(Bytes{'l', 'o', 's', 't', 0x1B, 0x40, 'k', 'e', 'p', 't', 0x0A});
  EXPECT_EQ("kept\n", paper());
}

TEST_F(VirtualPrinterTest, RenderedFormsComeBackAsTheirLaidOutLines) {
  SKIP_WITHOUT_CP866_CONVERSION();
  const PrintForm head = styledForm(1, PrintAttributes::kStyleTitle, {"\x97\x85\x8A"});  // "ЧЕК"
  const PrintForm body = styledForm(0, PrintAttributes::kStyleTotal, {kItogo + "\t=123.00"});
  const Bytes bytes = concat({head.render(false), body.render(true)});

  send(bytes);
  // The title has 3 characters, so (44 - 3) / 2 gives 20 spaces. The total line has 5 + 7
  // characters, which leaves 10 of its 22 columns as padding.
  EXPECT_EQ(std::string(20, ' ') + "ЧЕК\n" +  // centred on 44 by padding
                "ИТОГО" + std::string(10, ' ') + "=123.00\n" +  // 22 wide at double size
                "\n--- cut ---\n",
            paper());
}

}  // namespace
