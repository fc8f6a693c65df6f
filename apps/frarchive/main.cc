// frarchive: checks and shows a register's archive file offline, reading
// only.
//
//   frarchive verify FILE [--eeprom FILE] [--json]
//   frarchive show FILE [N] [--json]
//   frarchive generate FILE N [--eeprom FILE] [--receipts-per-shift R] [--open-shift] [--json]
//   frarchive export FILE [--eeprom FILE] [--json]
//
// verify prints each finding with its document number and a summary line;
// exit status 0 only for a sound archive, 1 for one with findings, 2 for a
// usage error or a file that cannot be read. show lists the documents, or
// prints document N with its items named; exit status 0, 1 when there is no
// such document or the file cannot be read, 2 for a usage error. generate
// writes a new archive of N documents and the identity memory that signs
// it (FILE.eeprom unless named); exit status 0, 1 when it cannot, 2 for a
// usage error. export writes every document as JSON (archive_export.h);
// exit status 0, 1 when the archive cannot be read or a document of it is
// damaged (the rest is still written), 2 for a usage error or an identity
// memory that cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_generator.h"
#include "archive/archive_format.h"
#include "archive/archive_storage.h"
#include "board/local_time.h"
#include "board/posix_board.h"
#include "device/device.h"
#include "frarchive/archive_export.h"
#include "frarchive/stored_items.h"

namespace {

const char kUsage[] =
    "usage: frarchive verify FILE [--eeprom FILE] [--json]\n"
    "       frarchive show FILE [N] [--json]\n"
    "       frarchive generate FILE N [--eeprom FILE] [--receipts-per-shift R] [--open-shift] [--json]\n"
    "       frarchive export FILE [--eeprom FILE] [--json]\n"
    "  verify  checks the archive: magics, descriptors and their check words, the\n"
    "          chain of records, the control slots, the registrations, the counters\n"
    "          and section sums against the stored documents, and with the identity\n"
    "          memory (--eeprom) every fiscal sign; exit 0 only for a sound archive\n"
    "  show    lists the documents, or prints document N with its items named\n"
    "  generate  writes a new archive of N documents (a fiscalization, then shifts\n"
    "          of R receipts each, 100 unless given, with a deposit, a withdrawal\n"
    "          and a close; --open-shift leaves the last one open) and the identity\n"
    "          memory that signs it (--eeprom, else FILE.eeprom); neither may exist\n"
    "  export  writes every document as one JSON object, its items under the\n"
    "          fiscal data format's tag numbers (the storage tag less 10000) and\n"
    "          amounts as money (\"12.34\"); with --eeprom each fiscal sign is\n"
    "          checked; exit 1 when a document is damaged (the rest is written)\n"
    "  --json  the same as one JSON object\n"
    "Manual: docs/frarchive.md in the sources.\n";

// The files of the tool: whatever paths it is given, nothing else.
class ToolBoard : public board::PosixBoard {
 public:
  std::string hostLinePath() const override { return ""; }
  std::string printerLinePath() const override { return ""; }
  std::string identityMemoryPath() const override { return ""; }
  std::string nvPath(const std::string&) const override { return ""; }
  // The override does nothing and reports failure, so a caller cannot set the host's clock through
  // this board.
  bool setClock(time_t) override { return false; }
  bool sdCardPresent() override { return false; }
  std::string sdMountPoint() const override { return "/"; }
  bool sdMountPointPresent() override { return false; }
  bool createSdMountPoint() override { return false; }
  bool sdMounted() override { return false; }
  void runSdMountCommand() override {}
  bool sdAvailableBytes(uint64_t*) override { return false; }
  // Reading a record reports its unknown items; the tool shows them itself.
  void diagnostic(const std::string&) override {}
};

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xD0 would be negative,
  // pass the c < 0x20 test and be escaped as a control character.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // The escape is six characters, as c is below 0x20 here; with the closing NUL it takes seven
      // of the eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The times that verify's siblings print, as text or JSON, go through here, so both forms of
// output agree.
std::string timeText(uint32_t t) { return formatLocalTime(static_cast<time_t>(t), "%Y-%m-%d %H:%M:%S"); }

int verify(const std::string& path, const std::string& eeprom, bool json) {
  ToolBoard board;
  IdentityRecords identity;
  if (!eeprom.empty() && !readIdentityMemory(board, eeprom, &identity)) {
    std::fprintf(stderr, "frarchive: cannot read the identity memory %s\n", eeprom.c_str());
    return 2;
  }
  // The null pointer, not an empty identity, tells the check that no identity memory was given.
  const ArchiveCheck check = checkArchive(board, path, eeprom.empty() ? nullptr : &identity);
  // Status 2 is only for an archive that left nothing to report. One marked unreadable but with
  // findings goes on, so the findings are still printed.
  if (!check.readable && check.findings.empty()) {
    std::fprintf(stderr, "frarchive: cannot read the archive %s\n", path.c_str());
    return 2;
  }
  if (json) {
    std::string out = "{\"file\":" + jsonString(path) + ",\"documents\":" + std::to_string(check.documents) +
                      ",\"sound\":" + (check.sound() ? "true" : "false") + ",\"findings\":[";
    for (size_t i = 0; i < check.findings.size(); ++i) {
      // The separator is made a std::string first because two string literals cannot be joined
      // with +.
      out += std::string(i ? "," : "") + "{\"document\":" + std::to_string(check.findings[i].document) +
             ",\"finding\":" + jsonString(check.findings[i].text) + "}";
    }
    out += "],\"notes\":[";
    for (size_t i = 0; i < check.notes.size(); ++i) out += std::string(i ? "," : "") + jsonString(check.notes[i]);
    std::printf("%s]}\n", out.c_str());
  } else {
    for (const ArchiveFinding& f : check.findings) {
      // Documents are numbered from 1, which leaves 0 for a finding about the archive as a whole.
      if (f.document == 0) {
        std::printf("archive: %s\n", f.text.c_str());
      } else {
        std::printf("document %u: %s\n", f.document, f.text.c_str());
      }
    }
    for (const std::string& note : check.notes) std::printf("note: %s\n", note.c_str());
    if (check.sound()) {
      std::printf("%s: sound, %u documents\n", path.c_str(), check.documents);
    } else {
      std::printf("%s: %zu findings, %u documents\n", path.c_str(), check.findings.size(), check.documents);
    }
  }
  return check.sound() ? 0 : 1;
}

// Returns the members without the enclosing braces: list wraps them as they are, while showOne
// adds an "items" array before closing the object.
std::string descriptorJson(const DocDescriptor& d) {
  return "\"number\":" + std::to_string(d.docNumber()) +
         ",\"kind\":" + jsonString(stored_items::kindName(d.docKind())) +
         ",\"time\":" + jsonString(timeText(d.dateTime())) + ",\"shift\":" + std::to_string(d.shiftNumber()) +
         ",\"cashier\":" + std::to_string(d.cashierNumber()) + ",\"registration\":" +
         std::to_string(d.regDocNumber()) + ",\"sign\":" + std::to_string(d.fiscalSign()) +
         ",\"offset\":" + std::to_string(d.fileOffset()) + ",\"length\":" + std::to_string(d.length());
}

// Prints one line or object per descriptor as it is read, so the list is never held in memory. The
// caller works out last; with 0 the loop does not run and the result is an empty list with status
// 0.
int list(ArchiveStorage& archive, uint32_t last, bool json) {
  if (json) std::printf("{\"documents\":[");
  for (uint32_t n = 1; n <= last; ++n) {
    DocDescriptor d;
    if (!archive.readDescriptor(n, &d)) {
      std::fprintf(stderr, "frarchive: the descriptor of document %u cannot be read\n", n);
      return 1;
    }
    if (json) {
      std::printf("%s{%s}", n > 1 ? "," : "", descriptorJson(d).c_str());
    } else {
      // Ten digits hold the largest 32-bit sign, 4294967295; shorter signs get leading zeros so
      // the column stays aligned.
      std::printf("%6u  %-15s  %s  shift %u  sign %010u  %u bytes\n", n, stored_items::kindName(d.docKind()).c_str(),
                  timeText(d.dateTime()).c_str(), d.shiftNumber(), d.fiscalSign(), d.length());
    }
  }
  if (json) std::printf("]}\n");
  return 0;
}

// Reads the record at the place its descriptor gives and prints it with its items. The check words
// are not compared here; that is the work of verify and export.
int showOne(board::Board& board, const std::string& path, const DocDescriptor& d, bool json) {
  auto file = board.openFile(path, board::OpenMode::kRead);
  Bytes record(d.length());
  // A short read counts as a failure too; otherwise the zeros the buffer was filled with would be
  // shown as stored data.
  if (!file || file->readAt(d.fileOffset(), record.data(), record.size()) != static_cast<long>(record.size())) {
    std::fprintf(stderr, "frarchive: the record of document %u cannot be read\n", d.docNumber());
    return 1;
  }
  const std::vector<stored_items::ShownItem> items = stored_items::showItems(record);
  if (json) {
    std::string out = "{" + descriptorJson(d) + ",\"items\":[";
    // The items come as a flat list, each container directly before its contents, and depth counts
    // the "items" arrays now open. For depths 0, 1, 1, 0 the first item opens an array, the next
    // two close themselves, and the fourth first writes one "]}" to end the container.
    int depth = 0;
    bool first = true;
    for (const stored_items::ShownItem& item : items) {
      for (; depth > item.depth; --depth) out += "]}";
      out += std::string(first ? "" : ",") + "{\"tag\":" + std::to_string(item.tag) +
             ",\"name\":" + jsonString(item.name) + ",\"value\":" + jsonString(item.value);
      // A container's items follow it one level deeper.
      const bool opens = &item != &items.back() && (&item + 1)->depth > item.depth;
      // Taking the next element by address works because the loop binds a reference into the
      // vector; a copy would break it. The last item is ruled out before the look ahead. A
      // container with nothing inside does not open and is closed at once, without "items".
      if (opens) {
        out += ",\"items\":[";
        ++depth;
        // The next item is sure to be a child and must have no comma before it. That child sets
        // first to false again, so whatever follows the container gets its comma.
        first = true;
      } else {
        out += "}";
        first = false;
      }
    }
    // No later item closes the containers that the record ends in: a last item at depth 2 leaves
    // two to close here.
    for (; depth > 0; --depth) out += "]}";
    std::printf("%s]}\n", out.c_str());
    return 0;
  }
  std::printf("document %u: %s\n", d.docNumber(), stored_items::kindName(d.docKind()).c_str());
  std::printf("  time %s, shift %u, cashier %u, registration document %u, fiscal sign %010u\n",
              timeText(d.dateTime()).c_str(), d.shiftNumber(), d.cashierNumber(), d.regDocNumber(), d.fiscalSign());
  std::printf("  record at offset %llu, %u bytes\n", static_cast<unsigned long long>(d.fileOffset()), d.length());
  for (const stored_items::ShownItem& item : items) {
    // The outermost items are indented by two spaces, under the document's own line, and each
    // level adds two more.
    const std::string indent(2 * static_cast<size_t>(item.depth + 1), ' ');
    const std::string name = item.name.empty() ? "unknown" : item.name;
    // A container has no value of its own, so it prints as a heading for the deeper lines after
    // it. A known tag with empty text prints the same way.
    if (item.value.empty() && !item.name.empty()) {
      std::printf("%s%u %s\n", indent.c_str(), item.tag, name.c_str());
    } else {
      std::printf("%s%u %s: %s\n", indent.c_str(), item.tag, name.c_str(), item.value.c_str());
    }
  }
  return 0;
}

// Opens the archive and finds how many documents it holds, then hands over to list when no number
// was given, or to showOne for the one asked for.
int show(const std::string& path, const std::string& which, bool json) {
  ToolBoard board;
  Device device(board);
  ArchiveStorage archive(device, path);
  DocDescriptor last;
  if (!archive.openForReading() || !archive.lastDescriptor(&last)) {
    std::fprintf(stderr, "frarchive: cannot read the archive %s\n", path.c_str());
    return 1;
  }
  // An unused last descriptor means an archive without documents. The cap keeps the loop in list
  // within the format's limit, whatever number the descriptor carries.
  const uint32_t count = last.isUnused() ? 0 : std::min(last.docNumber(), archive_format::kMaxDocuments);
  if (which.empty()) return list(archive, count, json);
  char* end = nullptr;
  const unsigned long n = std::strtoul(which.c_str(), &end, 10);
  // strtoul stops at the first character that is no digit, so "12x" leaves end at the x and "abc"
  // leaves it at the start; both are refused.
  if (*end != '\0' || n == 0) {
    std::fprintf(stderr, "frarchive: bad document number %s\n", which.c_str());
    return 2;
  }
  DocDescriptor d;
  // The comparison is made on the full unsigned long before the cast. Cast first, 4294967297 would
  // become 1 where long has 64 bits, and the wrong document would be shown.
  if (n > count || !archive.readDescriptor(static_cast<uint32_t>(n), &d)) {
    std::fprintf(stderr, "frarchive: there is no document %lu (the archive holds %u)\n", n, count);
    return 1;
  }
  return showOne(board, path, d, json);
}

// The output is JSON with or without --json.
int exportJson(const std::string& path, const std::string& eeprom) {
  ToolBoard board;
  IdentityRecords identity;
  if (!eeprom.empty() && !readIdentityMemory(board, eeprom, &identity)) {
    std::fprintf(stderr, "frarchive: cannot read the identity memory %s\n", eeprom.c_str());
    return 2;
  }
  // The JSON goes to stdout and the messages to stderr, so redirecting stdout gives a file with
  // nothing but the JSON.
  const ExportOutcome outcome = exportArchive(board, path, eeprom.empty() ? nullptr : &identity, stdout, stderr);
  if (!outcome.opened) {
    std::fprintf(stderr, "frarchive: cannot read the archive %s\n", path.c_str());
    return 1;
  }
  // Part of the output may still be in the buffer, and a full disk may show only when it is
  // flushed. Checking here keeps such an export from ending with status 0.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "frarchive: cannot write the export\n");
    return 1;
  }
  return outcome.damaged == 0 ? 0 : 1;
}

}  // namespace

// Checks both numbers before any file is touched, then passes the plan to generateArchive and
// reports what was made. A bad number gives 2, a failed generation 1.
int generate(const std::string& path, const std::string& count, const std::string& eeprom,
             const std::string& receiptsPerShift, bool openShift, bool json) {
  // Accepts plain decimal from 1 to most and leaves *out alone otherwise. The first character must
  // be a digit because strtoul itself would take leading blanks and a sign, and turn "-1" into a
  // huge number. With most at kMaxDocuments, the cast to 32 bits loses nothing.
  auto number = [](const std::string& text, unsigned long most, uint32_t* out) {
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an older error would
    // make a good number look bad.
    errno = 0;
    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || n == 0 || n > most) {
      return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
  };
  ArchivePlan plan;
  if (!number(count, archive_format::kMaxDocuments, &plan.documents)) {
    std::fprintf(stderr, "frarchive: the document count must be 1 to %u, not %s\n", archive_format::kMaxDocuments,
                 count.c_str());
    return 2;
  }
  // Without the option the plan keeps its own default for the receipts of a shift.
  if (!receiptsPerShift.empty() && !number(receiptsPerShift, archive_format::kMaxDocuments, &plan.receiptsPerShift)) {
    std::fprintf(stderr, "frarchive: the receipts of a shift must be a number from 1, not %s\n",
                 receiptsPerShift.c_str());
    return 2;
  }
  plan.lastShiftOpen = openShift;
  // For an archive named a.bin the identity memory becomes a.bin.eeprom, beside it.
  const std::string identity = eeprom.empty() ? path + ".eeprom" : eeprom;
  ToolBoard board;
  const GeneratedArchive made = generateArchive(board, path, identity, plan);
  if (!made.written) {
    std::fprintf(stderr, "frarchive: %s not generated: %s\n", path.c_str(), made.error.c_str());
    return 1;
  }
  if (json) {
    std::printf("{\"file\":%s,\"eeprom\":%s,\"documents\":%u,\"shifts\":%u,\"receipts\":%u,\"last\":%s}\n",
                jsonString(path).c_str(), jsonString(identity).c_str(), made.documents, made.shifts, made.receipts,
                jsonString(timeText(static_cast<uint32_t>(made.lastTime))).c_str());
  } else {
    std::printf("%s: %u documents, %u shifts, %u receipts, the last at %s; identity memory %s\n", path.c_str(),
                made.documents, made.shifts, made.receipts, timeText(static_cast<uint32_t>(made.lastTime)).c_str(),
                identity.c_str());
  }
  return 0;
}

// Sorts the arguments into options and plain words, then picks the command by the first word and
// the word count. Options may stand before, between or after the words, and a repeated one takes
// its last value.
int main(int argc, char** argv) {
  std::vector<std::string> words;
  std::string eeprom, receiptsPerShift;
  bool json = false, openShift = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--open-shift") {
      openShift = true;
    } else if (arg == "--receipts-per-shift") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "frarchive: --receipts-per-shift needs a number\n%s", kUsage);
        return 2;
      }
      // The step of i takes the next argument as the value whatever it looks like, even when it
      // begins with a dash.
      receiptsPerShift = argv[++i];
    } else if (arg == "--eeprom") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "frarchive: --eeprom needs a file\n%s", kUsage);
        return 2;
      }
      eeprom = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not caught here and counts as a word. A negative document number such as -5
      // ends here as an unknown option.
      std::fprintf(stderr, "frarchive: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      words.push_back(arg);
    }
  }
  const bool planned = openShift || !receiptsPerShift.empty();
  if (words.size() == 3 && words[0] == "generate") {
    return generate(words[1], words[2], eeprom, receiptsPerShift, openShift, json);
  }
  // The two planning options belong to generate alone, so with another command they are an error
  // rather than silently ignored. This must come before the other commands are tried.
  if (planned) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (words.size() == 2 && words[0] == "verify") return verify(words[1], eeprom, json);
  if (words.size() == 2 && words[0] == "export") return exportJson(words[1], eeprom);
  // show has no use for an identity memory, so --eeprom with it falls through to the usage text.
  if ((words.size() == 2 || words.size() == 3) && words[0] == "show" && eeprom.empty()) {
    return show(words[1], words.size() == 3 ? words[2] : "", json);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
