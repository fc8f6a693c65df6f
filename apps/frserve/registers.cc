#include "apps/frserve/registers.h"

#include <chrono>
#include <cstdlib>

#include "apps/frserve/schema.h"

namespace {

constexpr size_t kKeptOutcomes = 1000;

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
    *error = "FRSERVE_TEST_JOURNAL_FAILS takes OP[:N],... (start, finish, record, forget)";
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
    if (!queued_.insert(key).second) return true;  // the same id waits already
    outcomes_.erase(key);
  }
  queue_.submit([this, path, body, key] {
    const Reply done = service_->handle("POST", path, body);
    std::lock_guard<std::mutex> lock(waitingMutex_);
    queued_.erase(key);
    if (done.status != 200) {
      outcomes_[key] = done;
      outcomeOrder_.push_back(key);
      if (outcomeOrder_.size() > kKeptOutcomes) {
        outcomes_.erase(outcomeOrder_.front());
        outcomeOrder_.erase(outcomeOrder_.begin());
      }
    }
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
  std::lock_guard<std::mutex> lock(waitingMutex_);
  const auto outcome = outcomes_.find(id);
  if (outcome == outcomes_.end()) return {404, {{"error", "no request with the id \"" + id + "\" is known"}}};
  return {200,
          {{"id", id}, {"state", "refused"}, {"status", outcome->second.status}, {"refusal", outcome->second.body}}};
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
