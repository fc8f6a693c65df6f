#include "apps/frserve/refusal_reason.h"

#include "apps/frhost/describe.h"
#include "apps/frhost/fields_json.h"

void addRefusalReason(const RefusalReason& why, Reply* refusal) {
  Json& body = refusal->body;
  if (!why.text.empty()) body["message"] = body.value("message", std::string()) + ": " + why.text;
  const Json members = fieldsJson(refusalReasonFields(why, false, true));
  for (const auto& member : members.items()) body[member.key()] = member.value();
}
