#include "storage/reg_print.h"

#include <string>
#include <string_view>

#include "printing/print_layout.h"

namespace {

// "ИНН" and "ФН" in code page 866.
const char kInnLabel[] = "\x88\x8D\x8D\t";
const char kRegNumberLabel[] = "\x94\x8D\t";

// A number of the registration as printed: printableText, and the zero
// byte a full field reads with (storage/reg_data.h) a blank. The printer
// showed nothing for that byte, so the blank keeps the number where it has
// always stood on the line, and no zero byte reaches the printer.
std::string printableNumber(const std::string& text) {
  if (text.empty() || text.back() != '\0') return printableText(text);
  return printableText(std::string_view(text).substr(0, text.size() - 1)) + ' ';
}

}  // namespace

PrintForm regHeaderForm(const RegData& reg) {
  return styledForm(1, PrintAttributes::kStyleCentred,
                    {printableText(reg.userName()), printableText(reg.place()), printableText(reg.address())});
}

PrintForm regFooterForm(const RegData& reg) {
  return styledForm(1, PrintAttributes::kStyleLeft,
                    {kInnLabel + printableNumber(reg.userInn()), kRegNumberLabel + printableNumber(reg.regNumber())});
}

Bytes printRegHeader(const RegData& reg) {
  if (!reg.isValid()) return {};
  return regHeaderForm(reg).render(false);
}

Bytes printRegFooter(const RegData& reg, bool cut) {
  if (!reg.isValid()) return {};
  return regFooterForm(reg).render(cut);
}
