// What frhost shows of each answer: a list of named fields, written for
// people ("document number: 5", one field a line, groups indented) or, with
// --json, as one JSON object a line for scripts. Money is shown as 12.34
// (a JSON string, so that it stays exact), times as local
// "YYYY-MM-DD HH:MM:SS". Field names are written with blanks for people and
// with underscores in JSON. Standard output only; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/host_client.h"

struct Field {
  enum class Kind { kNumber, kSigned, kText, kMoney, kTime, kYesNo, kList, kGroup, kGroups };
  std::string name;
  Kind kind = Kind::kText;
  uint64_t number = 0;
  int64_t signedNumber = 0;
  std::string text;
  std::vector<std::string> list;
  std::vector<Field> group;               // kGroup: the fields of one object
  std::vector<std::vector<Field>> groups;  // kGroups: a list of objects
};
using Fields = std::vector<Field>;

Field numberField(const std::string& name, uint64_t value);
Field signedField(const std::string& name, int64_t value);
Field textField(const std::string& name, const std::string& value);
Field moneyField(const std::string& name, int64_t kopecks);
Field unsignedMoneyField(const std::string& name, uint64_t kopecks);
// A time of 0 is shown as "none" (null in JSON).
Field timeField(const std::string& name, uint32_t time);
Field yesNoField(const std::string& name, bool value);
Field listField(const std::string& name, std::vector<std::string> items);
Field groupField(const std::string& name, Fields fields);
Field groupsField(const std::string& name, std::vector<Fields> groups);

class Output {
 public:
  explicit Output(bool json) : json_(json) {}

  bool json() const { return json_; }
  // An accepted answer (status 0) to the request named by `step`. For
  // people, an answer without fields shows "ok".
  void accepted(const std::string& step, const Fields& fields);
  // A refusal: its code, name and meaning, and what else the answer says.
  void refused(const std::string& step, int status, const Fields& fields);
  // No answer came (or the line closed).
  void noAnswer(const std::string& step, Outcome outcome);
  // An answer whose data is not what the command answers.
  void malformed(const std::string& step, int status, const Bytes& data);
  // A note for people (standard output); left out of JSON output.
  void note(const std::string& text);

 private:
  bool json_;
};
