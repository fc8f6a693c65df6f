/*
 * Feeds byte sequences to EscPosStream and compares the events, written out as one string, with
 * the text expected. One table serves both tests: the first parses each case in a stream of its
 * own, the second joins all the cases into one long input. There the reference is the joined input
 * parsed in one call, and cutting it in two at any point, or into single bytes, must give the same
 * events.
 */
#include "fremu/escpos_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Events written out: text as itself, a line feed as "|", the rest in
// brackets, so each case reads as what reaches the paper.
std::string describe(const std::vector<PrinterEvent>& events) {
  std::string out;
  auto mode = [&out](const char* name, uint8_t value) {
    // The longest result, "<justify FF>", is 12 characters and a NUL, so nothing is cut off.
    char text[24];
    std::snprintf(text, sizeof text, "<%s %02X>", name, value);
    out += text;
  };
  for (const PrinterEvent& e : events) {
    switch (e.kind) {
      // The byte goes in as it was received, not converted to UTF-8, so expected texts hold raw
      // CP866 bytes such as "\x88". Printed text in a case should avoid '<' and '|', which would
      // read like the marks of other events.
      case PrinterEvent::kText: out.push_back(static_cast<char>(e.byte)); break;
      case PrinterEvent::kLineFeed: out += "|"; break;
      case PrinterEvent::kPrintLine: out += "<print>"; break;
      case PrinterEvent::kCut: out += "<cut>"; break;
      case PrinterEvent::kStatusRequest: out += "<status>"; break;
      case PrinterEvent::kInitialise: out += "<init>"; break;
      case PrinterEvent::kPrintMode: mode("mode", e.byte); break;
      case PrinterEvent::kEmphasis: mode("bold", e.byte); break;
      case PrinterEvent::kJustify: mode("justify", e.byte); break;
      case PrinterEvent::kCharacterSize: mode("size", e.byte); break;
    }
  }
  return out;
}

std::string parseWhole(const Bytes& bytes) {
  // A new stream for each call keeps a half-read command of one case from swallowing the start of
  // the next. A command still incomplete at the end of the bytes gives no event.
  EscPosStream stream;
  std::vector<PrinterEvent> events;
  stream.feed(bytes.data(), bytes.size(), &events);
  return describe(events);
}

struct Case {
  const char* name;
  Bytes bytes;
  std::string events;
};

// Many cases put 0x0A or 0x1B where a parameter or data byte belongs, so that a wrong length shows
// in the result. In "ESC 3 takes ESC" the second 0x1B is the parameter and 'v' prints; with no
// parameter counted, 0x1B 'v' would give "<status>". In "ESC * 24-dot image" mode 33 means 3 bytes
// for each column, so 1 column skips 0x0A 0x1B 'v' and only 'x' prints. "GS v 0 raster" skips 2 x
// 2 = 4 bytes in the same way.
const Case kCases[] = {
    // Commands whose parameter is a line feed or an introducer.
    {"ESC a takes LF", {0x1B, 'a', 0x0A, 'A', 0x0A}, "<justify 0A>A|"},
    {"ESC 3 takes ESC", {0x1B, '3', 0x1B, 'v'}, "v"},
    {"ESC ! takes GS", {0x1B, '!', 0x1D, 'B', 'x'}, "<mode 1D>Bx"},
    {"ESC t takes LF", {0x1B, 't', 0x0A, 'x'}, "x"},
    {"ESC E, ESC -, ESC M, ESC G take LF", {0x1B, 'E', 0x0A, 0x1B, '-', 0x0A, 0x1B, 'M', 0x0A, 0x1B, 'G', 0x0A}, "<bold 0A>"},
    {"ESC B takes ESC", {0x1B, 'B', 0x1B, '@'}, "@"},
    {"GS ! takes LF", {0x1D, '!', 0x0A, 'y'}, "<size 0A>y"},
    {"GS B takes ESC", {0x1D, 'B', 0x1B, 'i'}, "i"},
    {"GS d takes LF", {0x1D, 'd', 0x0A, 'z'}, "z"},
    {"GS P takes two", {0x1D, 'P', 0x0A, 0x1B, 'Z'}, "Z"},
    {"GS L takes two", {0x1D, 'L', 0x0A, 0x1B, 'L'}, "L"},
    {"GS W takes two", {0x1D, 'W', 0x1B, 0x0A, 'W'}, "W"},
    {"ESC J takes LF and prints", {'a', 0x1B, 'J', 0x0A, 'b'}, "a<print>b"},
    // The printer port's own sequences.
    {"initialise", {0x1B, '@'}, "<init>"},
    {"status request", {0x1B, 'v'}, "<status>"},
    {"set-up 1, set-up 2, code page", {0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07, 'k'}, "k"},
    {"end of document", {0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69}, "|<cut>"},
    {"attribute prefix", {0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01, 0x1B, 0x21, 0x39, 0x1D, 0x42, 0x01}, "<justify 00><mode 39>"},
    {"modes that change the text", {0x1B, '!', 0x0A, 0x1B, 'E', 1, 0x1B, 'a', '1', 0x1D, '!', 0x11, 'x'},
     "<mode 0A><bold 01><justify 31><size 11>x"},
    // Line ends and feeds.
    {"CR is ignored", {'A', 0x0D, 0x0A, 0x0D}, "A|"},
    {"empty lines", {0x0A, 0x0A}, "||"},
    {"ESC d n feeds n lines", {'a', 0x1B, 'd', 3}, "a|||"},
    {"ESC d LF feeds ten lines", {0x1B, 'd', 0x0A}, "||||||||||"},
    {"ESC d 0 prints", {'a', 0x1B, 'd', 0}, "a<print>"},
    {"ESC 2 has no parameter", {0x1B, '2', 'x'}, "x"},
    // Cuts.
    {"ESC i", {0x1B, 'i'}, "<cut>"},
    {"ESC m", {0x1B, 'm', 'x'}, "<cut>x"},
    {"GS V 0, 1, 48, 49", {0x1D, 'V', 0, 0x1D, 'V', 1, 0x1D, 'V', 48, 0x1D, 'V', 49}, "<cut><cut><cut><cut>"},
    {"GS V 65 n takes LF", {0x1D, 'V', 65, 0x0A, 'x'}, "<cut>x"},
    {"GS V 66 n takes ESC", {0x1D, 'V', 66, 0x1B, 'v'}, "<cut>v"},
    // Text bytes.
    {"TAB and code page 866 letters", {'a', 0x09, 0x88, 0xFF}, "a\t\x88\xFF"},
    {"other control bytes", {0x00, 0x07, 0x0C, 0x18, 0x7F, 'q'}, "q"},
    // Commands with data.
    {"ESC * 8-dot image", {0x1B, '*', 0, 2, 0, 0x0A, 0x1B, 'x'}, "x"},
    {"ESC * 24-dot image", {0x1B, '*', 33, 1, 0, 0x0A, 0x1B, 'v', 'x'}, "x"},
    {"ESC D tab stops to NUL", {0x1B, 'D', 0x0A, 0x1B, 0x00, 'x'}, "x"},
    {"GS v 0 raster", {0x1D, 'v', '0', 0, 2, 0, 2, 0, 0x0A, 0x1B, 'i', 0x0A, 'x'}, "x"},
    {"GS ( block", {0x1D, '(', 'k', 3, 0, 0x0A, 0x1B, 'v', 'x'}, "x"},
    {"GS k bar code to NUL", {0x1D, 'k', 4, '1', 0x0A, 0x00, 'x'}, "x"},
    {"GS k bar code with count", {0x1D, 'k', 73, 3, 0x0A, 0x0A, 0x0A, 'x'}, "x"},
    {"GS * image", {0x1D, '*', 1, 1, 1, 2, 3, 4, 5, 6, 0x0A, 8, 'x'}, "x"},
    {"ESC p pulse", {0x1B, 'p', 0, 0x0A, 0x0A, 'x'}, "x"},
    {"ESC W print area", {0x1B, 'W', 1, 2, 3, 4, 5, 6, 7, 0x0A, 'x'}, "x"},
    {"DLE EOT", {0x10, 0x04, 0x0A, 'x'}, "x"},
    {"FS p", {0x1C, 'p', 0x0A, 0x0A, 'x'}, "x"},
    {"unknown ESC command is two bytes", {0x1B, 'Z', 'x'}, "x"},
};

TEST(EscPosStreamTest, CommandsTakeTheirParameters) {
  for (const Case& c : kCases) EXPECT_EQ(c.events, parseWhole(c.bytes)) << c.name;
}

// A command may arrive split anywhere: every split gives the same events.
TEST(EscPosStreamTest, SplitsChangeNothing) {
  Bytes all;
  for (const Case& c : kCases) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  const std::string whole = parseWhole(all);
  for (size_t split = 1; split < all.size(); ++split) {
    EscPosStream stream;
    std::vector<PrinterEvent> events;
    stream.feed(all.data(), split, &events);
    stream.feed(all.data() + split, all.size() - split, &events);
    // ASSERT ends the test at the first split that differs, so the message names the smallest one.
    ASSERT_EQ(whole, describe(events)) << "split at " << split;
  }
  EscPosStream stream;
  std::vector<PrinterEvent> events;
  // Two pieces interrupt the input at one place only. Single bytes interrupt each command after
  // every byte, so the partial header, the count of data left and the wait for a NUL must all
  // survive from call to call.
  for (uint8_t byte : all) stream.feed(&byte, 1, &events);
  EXPECT_EQ(whole, describe(events));
}

}  // namespace
