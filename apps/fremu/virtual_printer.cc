#include "fremu/virtual_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "client/line_text.h"

namespace {

constexpr uint8_t kReady = 0x00;
constexpr uint8_t kNearEnd = 0x03;
constexpr uint8_t kOut = 0x0C;

// The paper files are a record for whoever watches the emulator: when one
// cannot be written the printer still answers the core as before.
bool writeAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// `head` goes first when the file is new or empty, so that a DIR kept from
// an earlier run grows the same page.
void appendToFile(const std::string& path, const char* data, size_t size, const std::string& head = "") {
  if (size == 0) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat st;
  if (head.empty() || (::fstat(fd, &st) == 0 && st.st_size > 0) || writeAll(fd, head.data(), head.size())) {
    writeAll(fd, data, size);
  }
  ::close(fd);
}

// The whole file; empty when it is missing or unreadable.
std::string readSmallFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[256];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buf, static_cast<size_t>(got));
    if (text.size() > 4096) break;  // longer than any status word
  }
  ::close(fd);
  return text;
}

std::string trimmed(const std::string& text) {
  const char* const space = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0xN" or "0xNN"; false for anything else.
bool parseHexByte(const std::string& word, uint8_t* value) {
  if (word.size() < 3 || word.size() > 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
  unsigned v = 0;
  for (size_t i = 2; i < word.size(); ++i) {
    int digit = hexDigit(word[i]);
    if (digit < 0) return false;
    v = v * 16 + static_cast<unsigned>(digit);
  }
  *value = static_cast<uint8_t>(v);
  return true;
}

}  // namespace

std::optional<uint8_t> statusAnswerFor(const std::string& statusText) {
  const std::string word = trimmed(statusText);
  if (word == "offline") return std::nullopt;
  if (word == "near-end") return kNearEnd;
  if (word == "out") return kOut;
  uint8_t value;
  if (parseHexByte(word, &value)) return value;
  return kReady;  // "ok", no file, or a word not listed
}

VirtualPrinter::VirtualPrinter(std::string directory) : directory_(std::move(directory)) {}

void VirtualPrinter::endLine(std::string* text) {
  text->append(cp866ToUtf8(line_));
  text->push_back('\n');
  line_.clear();
}

Bytes VirtualPrinter::feed(const uint8_t* data, size_t size) {
  appendToFile(path("paper.bin"), reinterpret_cast<const char*>(data), size);

  std::vector<PrinterEvent> events;
  stream_.feed(data, size, &events);
  std::string text;
  std::string html;
  Bytes answers;
  for (const PrinterEvent& event : events) {
    page_.take(event, &html);
    switch (event.kind) {
      case PrinterEvent::kText:
        line_.push_back(static_cast<char>(event.byte));
        break;
      case PrinterEvent::kLineFeed:
        endLine(&text);
        break;
      case PrinterEvent::kPrintLine:
        if (!line_.empty()) endLine(&text);
        break;
      case PrinterEvent::kCut:
        if (!line_.empty()) endLine(&text);
        text.append(kCutLine);
        text.push_back('\n');
        break;
      case PrinterEvent::kInitialise:
        line_.clear();  // a real printer drops its unprinted buffer too
        break;
      case PrinterEvent::kStatusRequest: {
        std::optional<uint8_t> answer = statusAnswerFor(readSmallFile(path("printer-status")));
        if (answer) answers.push_back(*answer);
        break;
      }
      case PrinterEvent::kPrintMode: case PrinterEvent::kEmphasis: case PrinterEvent::kJustify:
      case PrinterEvent::kCharacterSize:
        break;  // only the page shows them
    }
  }
  appendToFile(path("paper.txt"), text.data(), text.size());
  appendToFile(path("paper.html"), html.data(), html.size(), PaperPage::head());
  return answers;
}
