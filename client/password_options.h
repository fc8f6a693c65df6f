// Command-line options that carry a password, for the tools' messages: an
// option whose name looks like a password option ("--password", a mistyped
// "--passw" or "--pwd", "--service-password=N") is taken for one, so that
// neither its value nor the argument after it is ever repeated in a usage
// message, where a mistyped option would otherwise show the password.
#pragma once

#include <string>

// Whether arg is an option (it begins with '-') whose name, with case,
// dashes and underscores set aside, contains "pas", "pw", "psw", "ssw" or
// "secret".
bool looksLikePasswordOption(const std::string& arg);

// The option's name as a message may show it: arg up to its first '='.
std::string optionNameOf(const std::string& arg);

// Overwrites with '*' the value of every option in argv[1..argc) that looks
// like a password option (its text after '=', else the argument after it),
// in place: a process's arguments are readable by other programs of the
// same user (/proc/PID/cmdline) for as long as it runs. Call once the
// arguments have been parsed.
void hidePasswordArguments(int argc, char** argv);
