/*
 * Holds the fixed list of command codes and answers lookups in it. The name lookup goes through
 * the entry lookup, so a code absent from the list is unknown to both. The list is constant and
 * nothing is built at start-up, so lookups need no lock and no set-up call.
 */
#include "core/command_table.h"

namespace {

using R = CommandRoute;

// Codes must stay unique: the first match is taken, so a second entry with the same code would
// never be found. The rising order helps the reader; the search does not rely on it.
constexpr CommandInfo kCommands[] = {
    {1, R::kConfig, true, "read table record"},
    {2, R::kConfig, true, "write table record"},
    {3, R::kConfig, false, "read clock"},
    {4, R::kConfig, true, "set clock"},
    {6, R::kDocuments, false, "cancel document"},
    {7, R::kDocuments, false, "add item"},
    {8, R::kDocuments, true, "begin fiscalization"},
    {9, R::kDocuments, false, "finish fiscalization"},
    {16, R::kLink, false, "short status"},
    {17, R::kDocuments, true, "begin shift open"},
    {18, R::kDocuments, false, "finish shift open"},
    {19, R::kDocuments, true, "begin shift close"},
    {20, R::kDocuments, false, "finish shift close"},
    {21, R::kDocuments, true, "begin receipt"},
    {22, R::kDocuments, false, "finish receipt"},
    {24, R::kDocuments, true, "begin archive close"},
    {25, R::kDocuments, false, "finish archive close"},
    {32, R::kDocuments, false, "fiscalization preview"},
    {48, R::kLink, false, "full status"},
    {49, R::kLink, false, "model data"},
    {50, R::kLink, false, "device version"},
    {51, R::kLink, false, "firmware version"},
    {54, R::kCore, false, "shift counters"},
    {55, R::kCore, false, "registration counters"},
    {56, R::kCore, false, "gross totals"},
    {57, R::kCore, false, "section totals"},
    {58, R::kReports, true, "shift report"},
    {63, R::kCore, true, "set serial number"},
    {68, R::kLink, false, "registration value"},
    {162, R::kDocuments, true, "begin cash deposit"},
    {163, R::kDocuments, false, "finish cash deposit"},
    {164, R::kDocuments, true, "begin cash withdrawal"},
    {165, R::kDocuments, false, "finish cash withdrawal"},
    {176, R::kDocuments, false, "document state"},
    {177, R::kReports, true, "report"},
    {178, R::kReports, true, "document copy"},
    {192, R::kCore, false, "printer status"},
    {193, R::kConfig, true, "read printer setting"},
    {194, R::kConfig, true, "write printer setting"},
    {195, R::kCore, false, "print text"},
    {196, R::kCore, false, "print raw bytes"},
    {197, R::kCore, false, "feed and cut"},
};

}  // namespace

// The code is compared at full width, so 257 does not match entry 1 although its low byte is 1.
// The pointer refers to the constant table and stays valid for the whole run.
const CommandInfo* findCommand(uint32_t code) {
  for (const CommandInfo& info : kCommands) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

const char* commandName(uint32_t code) {
  const CommandInfo* info = findCommand(code);
  return info ? info->name : "unknown";
}
