/*
 * Turns a registration record into printer bytes in two steps, first a form built from its fields,
 * then the rendered form. The print functions test the validity before building anything, so
 * callers can pass a record they have not checked.
 */
#include "storage/reg_print.h"

#include "printing/print_layout.h"

namespace {

// "ИНН" and "ФН" in code page 866.
const char kInnLabel[] = "\x88\x8D\x8D\t";
const char kRegNumberLabel[] = "\x94\x8D\t";

}  // namespace

PrintForm regHeaderForm(const RegData& reg) {
  return styledForm(1, PrintAttributes::kStyleCentred,
                    {printableText(reg.userName()), printableText(reg.place()), printableText(reg.address())});
}

PrintForm regFooterForm(const RegData& reg) {
  return styledForm(1, PrintAttributes::kStyleLeft, {kInnLabel + reg.userInn(), kRegNumberLabel + reg.regNumber()});
}

Bytes printRegHeader(const RegData& reg) {
  if (!reg.isValid()) return {};
  return regHeaderForm(reg).render(false);
}

Bytes printRegFooter(const RegData& reg, bool cut) {
  if (!reg.isValid()) return {};
  return regFooterForm(reg).render(cut);
}
