// frhost: a host-side client for the register's host line.
//
//   frhost --port PATH raw CODE [HEXDATA]
//
// Sends one request with a fresh transaction id and prints the answer's
// status, id and data in hexadecimal. Exit status: 0 when an answer came,
// 1 when none did, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/host_client.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: frhost --port PATH raw CODE [HEXDATA]\n"
               "  CODE     command code, decimal (or 0x.. hexadecimal), 0 to 255\n"
               "  HEXDATA  command data as hexadecimal digits, e.g. 0114000000\n");
}

bool parseCode(const std::string& text, uint8_t* code) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || value > 255) return false;
  *code = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      rest.push_back(arg);
    }
  }
  if (port.empty() || rest.empty() || rest[0] != "raw" || rest.size() < 2 || rest.size() > 3) {
    usage();
    return 2;
  }
  uint8_t code = 0;
  Bytes data;
  if (!parseCode(rest[1], &code)) {
    std::fprintf(stderr, "frhost: bad command code %s\n", rest[1].c_str());
    return 2;
  }
  if (rest.size() == 3 && !parseHex(rest[2], &data)) {
    std::fprintf(stderr, "frhost: bad hexadecimal data %s\n", rest[2].c_str());
    return 2;
  }

  HostClient client(port);
  if (!client.open()) {
    std::fprintf(stderr, "frhost: cannot open %s\n", port.c_str());
    return 1;
  }
  hostframe::Answer answer;
  if (!client.request(code, freshRequestId(), data, &answer)) {
    std::fprintf(stderr, "frhost: no answer\n");
    return 1;
  }
  std::printf("status %02X\nid %08X\ndata %s\n", answer.status, answer.id, toHex(answer.data).c_str());
  return 0;
}
