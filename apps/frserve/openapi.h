// frserve's API as an OpenAPI 3 document, made from the endpoint table
// (apps/frserve/schema.h): every path and method, its request body's schema
// (exactly the members the table names: additionalProperties false, their
// types, lengths, limits and choices) and its answers (200 or 202, and the
// error bodies of 400, 401, 403, 404, 409, 413, 415, 500, 502, 503, 504). Pure; any
// thread.
#pragma once

#include <nlohmann/json.hpp>

nlohmann::ordered_json openApiDocument();
