// The printed registration blocks of documents and reports.
//
// Header: one centred form, font 1, of the user name, the place and the
// address of settlement, rendered without cut. Footer: one left-aligned
// form, font 1, of "ИНН" TAB INN and "ФН" TAB registration number (each TAB
// splits its line into a left and a right part), rendered with the caller's
// cut flag. A registration that is not valid prints neither. The host's
// texts (user name, place, address, INN and registration number) print
// with their control bytes made visible (printableText of
// printing/print_layout.h); the zero byte that a full INN or number reads
// with prints as a blank in its place.
//
// Main thread only, like all printing.
#pragma once

#include "base/bytes.h"
#include "printing/print_form.h"
#include "storage/reg_data.h"

// The forms, whatever the validity of the record.
PrintForm regHeaderForm(const RegData& reg);
PrintForm regFooterForm(const RegData& reg);

// The printer bytes of the blocks; empty when reg is not valid.
Bytes printRegHeader(const RegData& reg);
Bytes printRegFooter(const RegData& reg, bool cut);
