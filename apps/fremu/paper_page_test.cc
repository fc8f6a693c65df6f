#include "fremu/paper_page.h"

#include <gtest/gtest.h>

#include "fremu/virtual_printer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/code_page_conversion.h"

namespace {

// A short receipt as the register sends it: a centred, bold, double-size
// headline, a plain line, a font B line with a TAB-free layout, the
// end-of-document sequence with its cut, then a second document's line.
const Bytes kReceipt = {
    0x1B, 'a', 1, 0x1B, '!', 0x38, 0x88, 0x92, 0x8E, 0x83, 0x8E, 0x0A,  // "ИТОГО"
    0x1B, 'a', 0, 0x1B, '!', 0x00, 'a', '<', 'b', '&', 0x0A,
    0x1B, '!', 0x01, 'x', 0x1B, 'E', 1, 'y', 0x0A,
    0x0A,
    0x1B, '3', 0xFF, 0x0A, 0x1B, 'i',
    0x1B, '@', 0x1B, 'a', '2', 'z', 0x0A,
};

TEST(PaperPageTest, DocumentsLinesModesAndCuts) {
  SKIP_WITHOUT_CP866_CONVERSION();
  TempDir dir;
  VirtualPrinter printer(dir.path());
  // Split so that a line and the cut arrive in pieces.
  printer.feed(Bytes(kReceipt.begin(), kReceipt.begin() + 9));
  printer.feed(Bytes(kReceipt.begin() + 9, kReceipt.begin() + 40));
  printer.feed(Bytes(kReceipt.begin() + 40, kReceipt.end()));
  EXPECT_EQ(PaperPage::head() +
                "<div class=\"doc\">\n"
                "<div class=\"line c\"><span class=\"b w h\">ИТОГО</span></div>\n"
                "<div class=\"line\">a&lt;b&amp;</div>\n"
                "<div class=\"line\"><span class=\"s\">x</span><span class=\"b s\">y</span></div>\n"
                "<div class=\"line\"> </div>\n"
                "<div class=\"line\"> </div>\n"
                "</div>\n"
                "<div class=\"cut\"></div>\n"
                "<div class=\"doc\">\n"
                "<div class=\"line r\">z</div>\n",
            readFileText(dir.file("paper.html")));
}

TEST(PaperPageTest, ALaterRunGrowsTheSamePage) {
  TempDir dir;
  VirtualPrinter(dir.path()).feed(Bytes{'a', 0x0A});
  VirtualPrinter(dir.path()).feed(Bytes{'b', 0x0A, 0x1B, 'v'});
  EXPECT_EQ(PaperPage::head() +
                "<div class=\"doc\">\n<div class=\"line\">a</div>\n"
                "<div class=\"doc\">\n<div class=\"line\">b</div>\n",
            readFileText(dir.file("paper.html")));
}

TEST(PaperPageTest, NothingPrintedWritesNothing) {
  TempDir dir;
  VirtualPrinter printer(dir.path());
  printer.feed(Bytes{0x1B, 'v', 0x1B, '!', 0x38, 'x'});  // the line is not ended yet
  EXPECT_EQ("", readFileText(dir.file("paper.html")));
}

}  // namespace
