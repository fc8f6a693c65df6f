/*
 * Builds named fields and writes them as indented text or as one JSON object a line. Each builder
 * sets a kind and fills the member that jsonValue and humanValue read for that kind, so a new kind
 * touches its builder and both switches. Groups nest: jsonObject and jsonValue call each other,
 * and printHuman calls itself with a deeper indent. The Output methods choose the form by json_,
 * but noAnswer and malformed write a line to standard error in either form.
 */
#include "apps/frhost/output.h"
#include "apps/frhost/fields_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/result_codes.h"
#include "client/value_text.h"
#include "encoding/hex.h"

namespace {

using Json = nlohmann::ordered_json;

// Works on a copy, so the field keeps its blanks for people. "document number" becomes
// document_number, and names that differ just in blank, dash or underscore end up as one key.
std::string jsonName(std::string name) {
  for (char& c : name) {
    if (c == ' ' || c == '-') c = '_';
  }
  return name;
}

Json jsonValue(const Field& f);

Json jsonObject(const Fields& fields) {
  Json object = Json::object();
  // A repeated key overwrites the value at its first place, while printHuman shows both lines.
  for (const Field& f : fields) object[jsonName(f.name)] = jsonValue(f);
  return object;
}

Json jsonValue(const Field& f) {
  switch (f.kind) {
    case Field::Kind::kNumber:
      return f.number;
    case Field::Kind::kSigned:
      return f.signedNumber;
    case Field::Kind::kText:
    case Field::Kind::kMoney:
      return f.text;
    case Field::Kind::kTime:
      // The raw time decides, not the text: 0 gives null whatever timeField put in text.
      return f.number == 0 ? Json(nullptr) : Json(f.text);
    case Field::Kind::kYesNo:
      return f.number != 0;
    case Field::Kind::kList:
      return f.list;
    case Field::Kind::kGroup:
      return jsonObject(f.group);
    case Field::Kind::kGroups: {
      Json array = Json::array();
      for (const Fields& g : f.groups) array.push_back(jsonObject(g));
      return array;
    }
  }
  return nullptr;
}

// Expects no group kinds, since printHuman handles those before calling it. Text and money fall to
// the default because their text is ready to print.
std::string humanValue(const Field& f) {
  switch (f.kind) {
    case Field::Kind::kNumber:
      return std::to_string(f.number);
    case Field::Kind::kSigned:
      return std::to_string(f.signedNumber);
    case Field::Kind::kTime:
      return f.number == 0 ? "none" : f.text;
    case Field::Kind::kYesNo:
      return f.number != 0 ? "yes" : "no";
    case Field::Kind::kList: {
      std::string joined;
      for (const std::string& item : f.list) joined += (joined.empty() ? "" : ", ") + item;
      return joined.empty() ? "none" : joined;
    }
    default:
      return f.text;
  }
}

void printHuman(const Fields& fields, const std::string& indent) {
  for (const Field& f : fields) {
    if (f.kind == Field::Kind::kGroup) {
      std::printf("%s%s:\n", indent.c_str(), f.name.c_str());
      printHuman(f.group, indent + "  ");
    } else if (f.kind == Field::Kind::kGroups) {
      // An empty list of groups ends its line with " none"; otherwise each group opens with a "-"
      // two blanks in and its fields stand four blanks in.
      std::printf("%s%s:%s\n", indent.c_str(), f.name.c_str(), f.groups.empty() ? " none" : "");
      for (const Fields& g : f.groups) {
        std::printf("%s  -\n", indent.c_str());
        printHuman(g, indent + "    ");
      }
    } else {
      std::printf("%s%s: %s\n", indent.c_str(), f.name.c_str(), humanValue(f).c_str());
    }
  }
}

void printJson(const Json& object) {
  // An indent of -1 keeps the object on one line. The replace handler puts U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  std::printf("%s\n", object.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  // Output to a pipe is normally block buffered, so without the flush a script could wait for its
  // line.
  std::fflush(stdout);
}

Json answerObject(const std::string& step, int status) {
  Json object = Json::object();
  object["request"] = step;
  object["code"] = status;
  object["name"] = result::name(status);
  return object;
}

}  // namespace

nlohmann::ordered_json fieldsJson(const Fields& fields) { return jsonObject(fields); }

Field numberField(const std::string& name, uint64_t value) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kNumber;
  f.number = value;
  return f;
}

Field signedField(const std::string& name, int64_t value) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kSigned;
  f.signedNumber = value;
  return f;
}

Field textField(const std::string& name, const std::string& value) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kText;
  f.text = value;
  return f;
}

Field moneyField(const std::string& name, int64_t kopecks) {
  Field f = textField(name, moneyText(kopecks));
  f.kind = Field::Kind::kMoney;
  return f;
}

Field unsignedMoneyField(const std::string& name, uint64_t kopecks) {
  Field f = textField(name, unsignedMoneyText(kopecks));
  f.kind = Field::Kind::kMoney;
  return f;
}

Field timeField(const std::string& name, uint32_t time) {
  Field f = textField(name, localTimeText(time));
  f.kind = Field::Kind::kTime;
  // Kept beside the text so that both writers can tell 0 from a real time.
  f.number = time;
  return f;
}

Field yesNoField(const std::string& name, bool value) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kYesNo;
  f.number = value ? 1 : 0;
  return f;
}

Field listField(const std::string& name, std::vector<std::string> items) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kList;
  f.list = std::move(items);
  return f;
}

Field groupField(const std::string& name, Fields fields) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kGroup;
  f.group = std::move(fields);
  return f;
}

Field groupsField(const std::string& name, std::vector<Fields> groups) {
  Field f;
  f.name = name;
  f.kind = Field::Kind::kGroups;
  f.groups = std::move(groups);
  return f;
}

void Output::accepted(const std::string& step, const Fields& fields) {
  if (json_) {
    Json object = answerObject(step, 0);
    // The fields join the same object after request, code and name, so a field with one of those
    // names would replace that value.
    for (const Field& f : fields) object[jsonName(f.name)] = jsonValue(f);
    printJson(object);
    return;
  }
  if (fields.empty()) std::printf("ok\n");
  printHuman(fields, "");
  std::fflush(stdout);
}

void Output::refused(const std::string& step, int status, const Fields& fields) {
  if (json_) {
    Json object = answerObject(step, status);
    object["meaning"] = result::meaning(status);
    for (const Field& f : fields) object[jsonName(f.name)] = jsonValue(f);
    printJson(object);
    return;
  }
  std::printf("refused: %s: %d %s: %s\n", step.c_str(), status, result::name(status), result::meaning(status));
  printHuman(fields, "  ");
  std::fflush(stdout);
}

void Output::noAnswer(const std::string& step, Outcome outcome) {
  if (json_) {
    Json object = Json::object();
    object["request"] = step;
    // No status arrived, so the code is null and the outcome's text takes the place of the status
    // name.
    object["code"] = nullptr;
    object["name"] = outcomeText(outcome);
    printJson(object);
  }
  std::fprintf(stderr, "frhost: %s: %s\n", step.c_str(), outcomeText(outcome));
}

void Output::malformed(const std::string& step, int status, const Bytes& data) {
  if (json_) {
    // The status is the one the caller passes, possibly 0, so the malformed_data key and not the
    // code marks this case for scripts.
    Json object = answerObject(step, status);
    object["malformed_data"] = toHex(data);
    printJson(object);
  }
  std::fprintf(stderr, "frhost: %s: the answer's data is not of the expected form: %s\n", step.c_str(),
               toHex(data).c_str());
}

void Output::note(const std::string& text) {
  if (json_) return;
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}
