// What every frserve endpoint takes in its JSON body, as data: one table of
// endpoints, each with the shape of its body (the members, their JSON
// types and limits, and the shapes of nested objects and list items). A body
// holds only members its shape names: anything else is refused, naming the
// member, before anything is sent to the register. The value parsers of
// apps/frserve/api.h read the members afterwards (money and time texts).
//
// A null member counts as absent. Static data, safe from any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// JSON types a member takes.
enum class MemberType {
  kString,           // length within min..max characters (bytes) when max > 0
  kInteger,          // within min..max
  kStringOrInteger,  // a string, or an integer within min..max
  kObject,           // of `shape`
  kArray,            // of objects of `shape`, min..max items (max 0: no limit)
  kBoolean,          // true or false
};

struct Shape;

struct Member {
  const char* name;
  MemberType type;
  bool required;
  int64_t min;
  int64_t max;
  const Shape* shape;                 // kObject, kArray
  std::vector<const char*> choices;  // kString: the only values it takes (empty: any)
  // The refusal of a value of the wrong type or out of its limits; empty:
  // one built from the type and limits.
  const char* mismatch;
};

struct Shape {
  // What a refusal calls one of them inside a list ("position", "tax").
  const char* name;
  std::vector<Member> members;
};

struct Endpoint {
  const char* method;
  // A path; one ending in '/' takes one more path segment (a document or
  // record number).
  const char* path;
  const Shape* body;
  // What its 200 answer is, by the name of its schema in the API's
  // description (apps/frserve/openapi.h); null: an object of fields.
  const char* answer = nullptr;
  // Whether it may answer 202 (a document request that may not wait).
  bool mayQueue = false;
  // What it does, for people.
  const char* summary = "";
};

// Every endpoint frserve serves under /api/.
const std::vector<Endpoint>& apiEndpoints();

// The shape of a POST body to `path`; null when no endpoint has the path.
const Shape* bodyShapeOf(const std::string& path);
// The endpoint of the method and path, and in *segment the path's last
// segment when the endpoint takes one; null when there is none.
const Endpoint* findEndpoint(const std::string& method, const std::string& path, std::string* segment);

// A refusal of a body: what is wrong, and the member it names when it is
// one the shape does not take.
struct ShapeFault {
  std::string message;
  std::string unknownMember;
};

// Whether the object `body` holds only members of the shape, each of its
// type and within its limits, and every required one.
bool matchesShape(const nlohmann::ordered_json& body, const Shape& shape, ShapeFault* fault);
