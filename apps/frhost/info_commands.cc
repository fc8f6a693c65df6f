// The commands that only read: status, identity, counters, the document in
// progress.
#include "apps/frhost/commands.h"
#include "apps/frhost/describe.h"
#include "base/result_codes.h"

void runStatus(Session& session) { showAnswer(session, "status", shortStatusRequest(), decodeShortStatus, shortStatusFields); }

void runFullStatus(Session& session) {
  showAnswer(session, "full status", fullStatusRequest(), decodeFullStatus, fullStatusFields);
}

// Gathers one set of fields from several exchanges and prints it once at the end. Model data is
// indispensable, the device id is optional, and the registration is read value by value.
void runIdentity(Session& session) {
  hostframe::Answer answer;
  ModelInfo model;
  if (!session.call("model data", modelDataRequest(), &answer)) return;
  if (!decodeModelData(answer.data, &model)) return session.malformed("model data", answer);
  Fields fields = modelFields(model);

  DeviceVersion version;
  // No answer ends the command, but a refusal or undecodable data only leaves the device id out.
  if (!session.exchange("device id", deviceVersionRequest(), &answer)) return;
  if (answer.status == result::kOk && decodeDeviceVersion(answer.data, &version)) {
    // Takes the second field by position, so this line depends on the order in which
    // deviceVersionFields lists its fields.
    fields.push_back(textField("device id", deviceVersionFields(version)[1].text));
  }

  // Values of a registration the register does not hold answer 38 (none is
  // valid) or nothing (this one is not held).
  bool registered = true;
  // Kept apart from fields until the loop is over, so values already read can be dropped if a
  // later tag answers that there is no registration.
  Fields registration;
  for (uint16_t storageTag : registrationTags()) {
    if (!session.exchange("registration value " + std::to_string(storageTag), registrationValueRequest(storageTag),
                          &answer)) {
      return;
    }
    // One such answer settles the matter for all tags: the loop stops, "registered" becomes no and
    // the group is left out.
    if (answer.status == result::kNoRegData) {
      registered = false;
      break;
    }
    RegistrationValue value;
    // Any other status fails the whole command, and the model data read before it is not printed
    // either.
    if (answer.status != result::kOk || !decodeRegistrationValue(answer.data, &value)) {
      return session.malformed("registration value " + std::to_string(storageTag), answer);
    }
    for (Field& f : registrationValueFields(value)) registration.push_back(f);
  }
  fields.push_back(yesNoField("registered", registered));
  if (registered) fields.push_back(groupField("registration", registration));
  session.output().accepted("identity", fields);
}

void runVersion(Session& session) {
  showAnswer(session, "version", deviceVersionRequest(), decodeDeviceVersion, deviceVersionFields);
}

void runCounters(Session& session, const std::string& which) {
  if (which == "shift") {
    // The unary plus turns the captureless lambda into a plain function pointer. Shift and
    // registration counters share a record layout and a decoder; the flag tells
    // shiftCountersFields which of the two it describes.
    showAnswer(session, "shift counters", shiftCountersRequest(), decodeShiftCounters,
               +[](const ShiftCounters& c) { return shiftCountersFields(c, false); });
  } else if (which == "registration") {
    showAnswer(session, "registration counters", registrationCountersRequest(), decodeShiftCounters,
               +[](const ShiftCounters& c) { return shiftCountersFields(c, true); });
  } else if (which == "gross") {
    showAnswer(session, "gross totals", grossTotalsRequest(), decodeGrossTotals, grossTotalsFields);
  } else {
    // Every other name ends up here; the command line admits only "sections" besides the three
    // above.
    showAnswer(session, "section totals", sectionTotalsRequest(), decodeSectionTotals, sectionTotalsFields);
  }
}

void runState(Session& session) {
  showAnswer(session, "state", documentStateRequest(), decodeDocumentState, documentStateFields);
}
