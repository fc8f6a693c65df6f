#include "core/command_table.h"

namespace {

using R = CommandRoute;

constexpr CommandInfo kCommands[] = {
    {1, R::kConfig, true},      {2, R::kConfig, true},      {3, R::kConfig, false},
    {4, R::kConfig, true},      {6, R::kDocuments, false},  {7, R::kDocuments, false},
    {8, R::kDocuments, true},   {9, R::kDocuments, false},  {16, R::kLink, false},
    {17, R::kDocuments, true},  {18, R::kDocuments, false}, {19, R::kDocuments, true},
    {20, R::kDocuments, false}, {21, R::kDocuments, true},  {22, R::kDocuments, false},
    {24, R::kDocuments, true},  {25, R::kDocuments, false}, {32, R::kDocuments, false},
    {48, R::kLink, false},      {49, R::kLink, false},      {50, R::kLink, false},
    {51, R::kLink, false},      {54, R::kCore, false},      {55, R::kCore, false},
    {56, R::kCore, false},      {57, R::kCore, false},      {58, R::kReports, true},
    {63, R::kCore, true},       {68, R::kLink, false},      {162, R::kDocuments, true},
    {163, R::kDocuments, false}, {164, R::kDocuments, true}, {165, R::kDocuments, false},
    {176, R::kDocuments, false}, {177, R::kReports, true},  {178, R::kReports, true},
    {192, R::kCore, false},     {193, R::kConfig, true},    {194, R::kConfig, true},
    {195, R::kCore, false},     {196, R::kCore, false},     {197, R::kCore, false},
};

}  // namespace

const CommandInfo* findCommand(uint32_t code) {
  for (const CommandInfo& info : kCommands) {
    if (info.code == code) return &info;
  }
  return nullptr;
}
