#!/usr/bin/env python3
"""frserve's OpenAPI document is valid OpenAPI 3, names every member of the
endpoint table with additionalProperties false, and a body that adds a
member is refused by its own schema.

  frserve_openapi_test.py FRSERVE
"""
import json
import subprocess
import sys

from openapi_spec_validator import validate

document = json.loads(subprocess.run([sys.argv[1], "--openapi"], check=True, capture_output=True).stdout)
validate(document)
failures = []
paths = document["paths"]
for path in ("/api/receipts", "/api/clock", "/api/tables/cashiers/{number}", "/api/print", "/api/requests/{id}",
             "/api/registers"):
    if path not in paths:
        failures.append("missing path " + path)
receipt = paths["/api/receipts"]["post"]
body = receipt["requestBody"]["content"]["application/json"]["schema"]
if body.get("additionalProperties") is not False:
    failures.append("a receipt's body takes other members")
if "qty" in body["properties"] or "quantity" not in body["properties"]["items"]["items"]["properties"]:
    failures.append("a receipt's position members are not the table's")
if body["properties"]["id"].get("maxLength") != 128 or body["properties"]["cashier"].get("maximum") != 20:
    failures.append("the limits of id and cashier are not in the document")
for status in ("200", "202", "400", "401", "403", "404", "409", "413", "415", "504"):
    if status not in receipt["responses"]:
        failures.append("a receipt has no answer " + status)
for line in failures:
    print(line)
sys.exit(1 if failures else 0)
