// Lays one logical line of a text form out for the paper.
//
// Texts are code page 866, one byte per character; every width and position
// counts bytes. W is lineWidth() of the attributes. A TAB (0x09) separates a
// left part from a part that ends at the right margin. Pure functions; any
// thread may call them.
#pragma once

#include <string>
#include <string_view>

#include "printing/print_attributes.h"

// One text aligned on one printed line:
// - W characters or more: unchanged;
// - with a TAB: the part before the first TAB, then W - n + 1 spaces, then
//   the rest with every further TAB turned into a space, W characters in all;
// - wide layout without a TAB: unchanged (the printer justifies it);
// - narrow layout without a TAB: (W - n) / 2 spaces in front when centred,
//   W - n when right-aligned, nothing otherwise. No spaces on the right.
std::string alignLine(std::string_view text, const PrintAttributes& attributes);

// One text as the printed lines it becomes, joined by LF, without a final LF.
// The wide layout only aligns (alignLine). On the narrow layout a text longer
// than W is broken: at its first TAB into the left and the right part, each
// laid out on its own; else at the last space before position W, which is
// dropped; else cut hard after W characters, the cut piece left unaligned.
// Every other piece is aligned.
std::string wrapLine(std::string_view text, const PrintAttributes& attributes);

// A text that came from the host (a cashier's name, the registration's
// texts, a position's name, product code and measure unit, a section's,
// discount's or tax rate's name) as it may be printed: every byte below
// 0x20 becomes '?', so that it can neither start a printer command (ESC, GS,
// DLE ...), nor cut or feed the paper, nor break or split the layout's lines
// (LF, TAB). Applied where host text enters a printed form; the stored and
// answered texts keep the bytes as received.
std::string printableText(std::string_view hostText);

// The same for a free text of the host's that is laid out as it is (the
// print-text command): its line breaks (LF) and left/right splits (TAB)
// stay, every other byte below 0x20 becomes '?'.
std::string printableLines(std::string_view hostText);
