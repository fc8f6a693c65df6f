#include "storage/reg_print.h"

namespace {

// "ИНН" and "ФН" in code page 866.
const char kInnLabel[] = "\x88\x8D\x8D\t";
const char kRegNumberLabel[] = "\x94\x8D\t";

PrintAttributes blockAttributes(uint32_t style) {
  PrintAttributes attributes;
  attributes.setFont(1);
  attributes.setStyle(style);
  return attributes;
}

}  // namespace

PrintForm regHeaderForm(const RegData& reg) {
  PrintForm form;
  form.addText(reg.userName());
  form.addText(reg.place());
  form.addText(reg.address());
  form.setAttributes(blockAttributes(PrintAttributes::kStyleCentred));
  return form;
}

PrintForm regFooterForm(const RegData& reg) {
  PrintForm form;
  form.addText(kInnLabel + reg.userInn());
  form.addText(kRegNumberLabel + reg.regNumber());
  form.setAttributes(blockAttributes(PrintAttributes::kStyleLeft));
  return form;
}

Bytes printRegHeader(const RegData& reg) {
  if (!reg.isValid()) return {};
  return regHeaderForm(reg).render(false);
}

Bytes printRegFooter(const RegData& reg, bool cut) {
  if (!reg.isValid()) return {};
  return regFooterForm(reg).render(cut);
}
