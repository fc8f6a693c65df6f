// Every command code of the system, the thread and worker that answer it,
// whether its data begins with the cashier credentials, and its short name.
#pragma once

#include <cstdint>

enum class CommandRoute {
  kLink,       // answered by the host link on the host thread
  kCore,       // CoreWorker's own service commands
  kConfig,     // ConfigWorker
  kDocuments,  // DocumentsWorker
  kReports,    // ReportsWorker
};

struct CommandInfo {
  uint8_t code;
  CommandRoute route;
  bool cashier;      // data begins with cashier number and password
  const char* name;  // "begin receipt": lower case, unique, for logs and tools
};

// The entry of a code, or null for a code the system does not know.
const CommandInfo* findCommand(uint32_t code);

// The short name of a code; "unknown" for a code the system does not know.
const char* commandName(uint32_t code);
