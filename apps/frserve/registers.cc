#include "apps/frserve/registers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "apps/frserve/schema.h"

namespace {

bool askedNotToWait(const Json& body) {
  const auto it = body.find("wait");
  return it != body.end() && it->is_boolean() && !it->get<bool>();
}

}  // namespace

Register::Register(const RegisterOptions& options) : options_(options), line_(options.linePath) {}

Register::~Register() = default;

bool Register::open(std::string* error, int* exitStatus) {
  if (!options_.journalPath.empty() &&
      (!journal_.open(options_.journalPath, error) || !lookupJournal_.open(options_.journalPath, error))) {
    *exitStatus = 2;
    return false;
  }
  // For the end-to-end tests of a journal that cannot be written only.
  const char* journalFailures = std::getenv("FRSERVE_TEST_JOURNAL_FAILS");
  if (journalFailures && !journal_.injectFailures(journalFailures)) {
    *error = "FRSERVE_TEST_JOURNAL_FAILS takes OP[:N],... (start, finish, record, forget, refuse)";
    *exitStatus = 2;
    return false;
  }
  if (!line_.open()) {
    *error = "cannot open " + options_.linePath;
    *exitStatus = 3;
    return false;
  }
  service_ = std::make_unique<Service>(&line_, options_.journalPath.empty() ? nullptr : &journal_, options_.service);
  if (!service_->settleAtStart(error)) {
    *error = "the journal's unfinished requests could not be settled: " + *error;
    *exitStatus = 3;
    return false;
  }
  return true;
}

bool Register::takeWithoutWaiting(const std::string& path, const std::string& body, Reply* reply) {
  const Endpoint* endpoint = findEndpoint("POST", path, nullptr);
  if (!endpoint || !endpoint->mayQueue || body.size() > kMaxBodyBytes) return false;
  Json parsed;
  std::string error;
  ShapeFault fault;
  if (!parseBody(body, &parsed, &error) || !matchesShape(parsed, *endpoint->body, &fault) ||
      !askedNotToWait(parsed)) {
    return false;  // refused as any other request is, on the queue
  }
  const auto id = parsed.find("id");
  if (id == parsed.end() || !id->is_string()) {
    *reply = badInputReply("a request that does not wait needs an \"id\" to be looked up by");
    return true;
  }
  if (options_.journalPath.empty()) {
    *reply = badInputReply("requests with an \"id\" need a journal: start frserve with --journal FILE");
    return true;
  }
  if (!parsed.contains("cashier") && !options_.service.haveCredentials) {
    *reply = {401, {{"error", "this request needs an operator: \"cashier\" and \"password\" in its body"}}};
    return true;
  }
  const std::string key = id->get<std::string>();
  *reply = {202, {{"id", key}, {"state", "pending"}, {"lookup", "/api/requests/" + key}}};
  {
    std::lock_guard<std::mutex> lock(waitingMutex_);
    if (queued_.count(key)) return true;  // the same id waits already
    if (queued_.size() >= options_.maxWaiting) {
      *reply = {503,
                {{"error", std::to_string(queued_.size()) +
                               " requests taken without waiting are not carried out yet: try again later"}}};
      return true;
    }
    queued_.insert(key);
  }
  const std::string request = canonicalRequest(parsed);
  queue_.submit([this, path, body, key, request] {
    const Reply done = service_->handle("POST", path, body);
    // A refusal of the request itself or by the register: kept for its
    // lookup (on the queue's thread, the journal's own) before the id
    // stops being pending.
    if (done.status == 400 || done.status == 401 || done.status == 409 || done.status == 503) {
      if (!journal_.refuse(JournalEntry{key, path, request, 0, 0, true, done.status, done.body.dump()})) {
        std::fprintf(stderr, "frserve: the refusal of id %s could not be kept in the journal\n", key.c_str());
      }
    }
    std::lock_guard<std::mutex> lock(waitingMutex_);
    queued_.erase(key);
  });
  return true;
}

Reply Register::lookup(const std::string& id) {
  {
    std::lock_guard<std::mutex> lock(waitingMutex_);
    if (queued_.count(id)) return {200, {{"id", id}, {"state", "pending"}}};
  }
  JournalEntry entry;
  Journal::Lookup found = Journal::Lookup::kAbsent;
  if (!options_.journalPath.empty()) {
    std::lock_guard<std::mutex> lock(lookupMutex_);
    found = lookupJournal_.find(id, &entry);
  }
  if (found == Journal::Lookup::kFailed) return {500, {{"error", "the journal cannot be read"}}};
  if (found == Journal::Lookup::kAbsent && !options_.journalPath.empty()) {
    std::lock_guard<std::mutex> lock(lookupMutex_);
    if (lookupJournal_.findRefusal(id, &entry) == Journal::Lookup::kFound) {
      return {200,
              {{"id", id},
               {"state", "refused"},
               {"endpoint", entry.endpoint},
               {"request", Json::parse(entry.request, nullptr, false)},
               {"status", entry.status},
               {"refusal", Json::parse(entry.answer, nullptr, false)}}};
    }
  }
  if (found == Journal::Lookup::kFound) {
    Json answer = {{"id", id},
                   {"state", entry.answered ? "done" : "pending"},
                   {"endpoint", entry.endpoint},
                   {"request", Json::parse(entry.request, nullptr, false)}};
    if (entry.answered) {
      answer["status"] = entry.status;
      answer["answer"] = Json::parse(entry.answer, nullptr, false);
    }
    return {200, answer};
  }
  return {404, {{"error", "no request with the id \"" + id + "\" is known"}}};
}

Reply Register::handle(const std::string& method, const std::string& path, const std::string& body) {
  const std::string requests = "/api/requests/";
  if (method == "GET" && path.size() > requests.size() && path.compare(0, requests.size(), requests) == 0 &&
      path.find('/', requests.size()) == std::string::npos) {
    return lookup(path.substr(requests.size()));
  }
  Reply reply;
  if (method == "POST" && takeWithoutWaiting(path, body, &reply)) return reply;
  queue_.run([&] { reply = service_->handle(method, path, body); });
  return reply;
}

Json Register::summary(int waitMs) {
  struct Asked {
    std::mutex mutex;
    Reply reply;
  };
  auto asked = std::make_shared<Asked>();
  std::future<void> done = queue_.submit([this, asked] {
    Reply status = service_->handle("GET", "/api/status", "");
    std::lock_guard<std::mutex> lock(asked->mutex);
    asked->reply = std::move(status);
  });
  Json out = {{"name", options_.name}, {"line", options_.linePath}};
  if (done.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) {
    out["busy"] = true;
    return out;
  }
  std::lock_guard<std::mutex> lock(asked->mutex);
  const Json& body = asked->reply.body;
  out["busy"] = false;
  out["line_up"] = body.value("line_up", false);
  if (asked->reply.status == 200) {
    out["factory_number"] = body["full"]["factory_number"];
    out["status"] = body;
  } else {
    out["error"] = body;
  }
  return out;
}
