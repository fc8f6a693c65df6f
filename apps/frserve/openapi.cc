/*
 * Builds the document by walking the endpoint table once and turning each entry into one operation
 * under its path and method. Request bodies are spelled out in place from their Shape, by two
 * functions that call each other for nested members. Answers are only pointed at by name, and
 * components() supplies the schemas behind those names at the end, so a name used for an answer
 * must be a key there. Json is the ordered kind, so keys come out in the order they were inserted.
 */
#include "apps/frserve/openapi.h"

#include <cctype>
#include <string>

#include "apps/frserve/schema.h"

namespace {

using Json = nlohmann::ordered_json;

// Declared ahead because an object or array member holds a Shape, whose own members go back
// through memberSchema.
Json shapeSchema(const Shape& shape);

Json memberSchema(const Member& m) {
  switch (m.type) {
    case MemberType::kString: {
      Json s = {{"type", "string"}};
      // A max of 0 publishes no length limits, and min is then left out too. Min 1 with max 64
      // gives minLength 1 and maxLength 64.
      if (m.max > 0) {
        s["minLength"] = m.min;
        s["maxLength"] = m.max;
      }
      if (!m.choices.empty()) s["enum"] = m.choices;
      return s;
    }
    // Both limits are written whatever they hold, so a max of 0 is a real limit here, unlike for
    // strings and arrays.
    case MemberType::kInteger:
      return {{"type", "integer"}, {"minimum", m.min}, {"maximum", m.max}};
    // The limits bind only the integer form; the string form carries none.
    case MemberType::kStringOrInteger:
      return {{"oneOf", Json::array({{{"type", "string"}}, {{"type", "integer"}, {"minimum", m.min}, {"maximum", m.max}}})}};
    // Object and array members must carry a shape, since it is dereferenced, and the nesting must
    // end for the recursion to stop.
    case MemberType::kObject:
      return shapeSchema(*m.shape);
    case MemberType::kArray: {
      Json s = {{"type", "array"}, {"items", shapeSchema(*m.shape)}, {"minItems", m.min}};
      if (m.max > 0) s["maxItems"] = m.max;
      return s;
    }
    case MemberType::kBoolean:
      return {{"type", "boolean"}};
  }
  // Reached only by a type value outside the cases above; an empty schema accepts any value.
  return Json::object();
}

Json shapeSchema(const Shape& shape) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const Member& m : shape.members) {
    properties[m.name] = memberSchema(m);
    if (m.required) required.push_back(m.name);
  }
  Json s = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
  if (!required.empty()) s["required"] = required;
  return s;
}

Json ref(const std::string& name) { return {{"$ref", "#/components/schemas/" + name}}; }

Json answer(const char* description, const std::string& schema) {
  return {{"description", description}, {"content", {{"application/json", {{"schema", ref(schema)}}}}}};
}

// Unlike shapeSchema, this leaves additionalProperties unstated, so an answer may hold members
// beyond those listed.
Json objectWith(std::initializer_list<std::pair<const char*, Json>> members, std::vector<const char*> required) {
  Json properties = Json::object();
  for (const auto& [name, schema] : members) properties[name] = schema;
  Json s = {{"type", "object"}, {"properties", properties}};
  if (!required.empty()) s["required"] = required;  // OpenAPI 3.0 takes no empty list
  return s;
}

// Built during static initialization, so openApiDocument must not be called from another file's
// static initializer, where these may not exist yet.
const Json kText = {{"type", "string"}};
const Json kNumber = {{"type", "integer"}, {"minimum", 0}};

Json components() {
  const Json document = objectWith({{"document_number", kNumber}, {"fiscal_sign", kText}, {"time", kText}},
                                   {"document_number", "time"});  // a lost answer has no sign
  Json schemas = {
      {"Error", objectWith({{"error", kText}}, {"error"})},
      {"Refusal", objectWith({{"code", kNumber}, {"name", kText}, {"message", kText}, {"step", kText}},
                             {"code", "name", "message"})},
      {"Pending", objectWith({{"id", kText}, {"state", {{"type", "string"}, {"enum", {"pending"}}}}, {"lookup", kText}},
                             {"id", "state", "lookup"})},
      {"Fields", {{"type", "object"}}},
      {"Empty", {{"type", "object"}, {"additionalProperties", false}}},
      {"Document", document},
      {"Status", objectWith({{"line_up", {{"type", "boolean"}}}, {"short", {{"type", "object"}}},
                             {"full", {{"type", "object"}}}},
                            {"line_up", "short", "full"})},
      {"FactoryNumber", objectWith({{"factory_number", kText}}, {"factory_number"})},
      {"Clock", objectWith({{"time", kText}}, {"time"})},
      {"PrinterSetting", objectWith({{"width", kNumber}}, {"width"})},
      {"PrinterStatus", objectWith({{"ready", {{"type", "boolean"}}}, {"code", kNumber}, {"name", kText}},
                                   {"ready", "code", "name"})},
      {"DocumentState", objectWith({{"document", kText}}, {"document"})},
      {"RequestState",
       objectWith({{"id", kText}, {"state", {{"type", "string"}, {"enum", {"pending", "done", "refused"}}}}},
                  {"id", "state"})},
      {"Registers", objectWith({{"registers", {{"type", "array"}, {"items", {{"type", "object"}}}}}}, {"registers"})},
  };
  for (const char* name : {"Identity", "ShiftCounters", "GrossTotals", "SectionTotals", "XReport", "Cashier", "Section",
                           "Discount"}) {
    schemas[name] = {{"type", "object"}};
  }
  // allOf asks an answer to fit both parts. It works because Document does not forbid additional
  // properties: with false there, shift_number would be rejected.
  for (const char* name : {"ShiftDocument", "ShiftClose", "CashDocument", "Receipt"}) {
    schemas[name] = {{"allOf", Json::array({ref("Document"), objectWith({{"shift_number", kNumber}}, {})})}};
  }
  return schemas;
}

}  // namespace

Json openApiDocument() {
  Json paths = Json::object();
  for (const Endpoint& e : apiEndpoints()) {
    std::string path = e.path;
    Json parameters = Json::array();
    // A trailing slash marks a path that ends in a parameter: "/api/requests/" becomes
    // "/api/requests/{id}" with a string, any other gets {number}, an integer from 1. The path
    // must not be empty, or back() is undefined.
    if (path.back() == '/') {
      const bool request = path == "/api/requests/";
      const char* name = request ? "id" : "number";
      path += std::string("{") + name + "}";
      parameters.push_back({{"name", name},
                            {"in", "path"},
                            {"required", true},
                            {"schema", request ? kText : Json{{"type", "integer"}, {"minimum", 1}}}});
    }
    // OpenAPI keys operations by the lower-case method, so "GET" becomes "get".
    std::string method = e.method;
    for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Json responses = {{"200", answer("the register's answer", e.answer ? e.answer : "Fields")}};
    if (e.mayQueue) responses["202"] = answer("taken without waiting; look it up by its id", "Pending");
    const std::pair<const char*, const char*> errors[] = {
        {"400", "bad input: nothing was sent"},
        {"401", "a missing or wrong token, or no operator"},
        {"403", "a request from another site"},
        {"404", "no such endpoint, record or request"},
        {"413", "a body larger than 1 MiB"},
        {"415", "a POST that is not JSON"},
        {"500", "the journal cannot be written, or the outcome cannot be told"},
        {"502", "the register's answer is not its layout"},
        {"503", "the line is down or the journal holds back"},
        {"504", "no answer from the register"}};
    for (const auto& [code, description] : errors) {
      // These two concern a body, so endpoints without one do not list them. The std::string makes
      // == compare text, not pointers.
      if (e.body == nullptr && (std::string(code) == "413" || std::string(code) == "415")) continue;
      responses[code] = answer(description, "Error");
    }
    responses["409"] = answer("refused by the register", "Refusal");
    // The id is the method plus the path after its first four characters, with anything but
    // letters and digits turned to '_': get on "/api/requests/{id}" gives "get_requests__id_". A
    // path shorter than four characters would make substr throw.
    std::string id = method;
    for (const char c : path.substr(4)) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    Json operation = {{"summary", e.summary}, {"operationId", id}, {"responses", responses}};
    if (!parameters.empty()) operation["parameters"] = parameters;
    if (e.body) {
      operation["requestBody"] = {{"required", false},
                                  {"content", {{"application/json", {{"schema", shapeSchema(*e.body)}}}}}};
    }
    // Endpoints that share a path but differ in method gather under one path entry; a repeated
    // pair would replace the earlier operation.
    paths[path][method] = operation;
  }
  return {{"openapi", "3.0.3"},
          {"info", {{"title", "frserve"}, {"version", "1"}, {"description", "The register as an HTTP/JSON service"}}},
          {"paths", paths},
          {"components", {{"schemas", components()}}}};
}
