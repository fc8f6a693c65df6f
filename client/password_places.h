// Where the passwords lie in the data of a request or an answer, so that a
// log or a trace never shows them. A password is four bytes:
//   - the cashier's, bytes 1 to 4 of every request that begins with the
//     credentials;
//   - a cashier record's (client/table_records.h), at 3 in the record that
//     command 2 writes to the cashier table (table byte 1), and in the
//     record that commands 1 and 2 answer for that table.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

// The offsets in a request's data at which a password begins; those whose
// bytes the data does not hold at all are left out.
std::vector<size_t> passwordsInRequest(uint8_t command, const Bytes& data);

// The offsets in the data of an answer, given its request's data and the
// answer's status.
std::vector<size_t> passwordsInAnswer(uint8_t command, const Bytes& requestData, uint8_t status,
                                      const Bytes& answerData);

// Two upper-case hexadecimal digits a byte, `separator` between bytes, each
// byte of a password (four from every offset given, as far as the data goes)
// as "**".
std::string hexWithoutPasswords(const Bytes& data, const std::vector<size_t>& passwords,
                                const std::string& separator = "");
