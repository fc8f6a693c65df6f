// The emulated board's files that hold secrets, readable by their owner
// alone: the identity memory (the device key that signs every fiscal sign),
// the tables of DIR/nv (the cashiers' passwords, in the clear as the table
// format has them) and the frame trace. The board creates them owner-only;
// fremu takes the other users' permissions away from those an older fremu
// left readable.
#pragma once

#include <string>
#include <vector>

// DIR/eeprom, every entry of DIR/nv, and the trace file when one is given.
std::vector<std::string> secretFilesOf(const std::string& directory, const std::string& tracePath);

// Takes every permission of group and others away from each of the paths
// that is a regular file (not followed through a link) with any of them,
// and appends those it changed to *changed. A path that is missing, not a
// regular file, or not ours to change is left as it is.
void makeOwnerOnly(const std::vector<std::string>& paths, std::vector<std::string>* changed);
