#include "tools/frhost/serve/keyedrequests.h"

#include "codec/bytes.h"
#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "state/frstatus.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/fields.h"
#include "tools/frhost/serve/registerline.h"

#include <chrono>

namespace frhost::serve {
namespace {

using nlohmann::json;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The register's status answer as JSON, when it answered with success.
std::optional<json> statusJson(const CallResult& status) {
    if (!status.ok() || status.answer.status != StatusCode::kOk) {
        return std::nullopt;
    }
    const std::optional<Fields> fields = decodeRegisterStatus(status.answer.data);
    if (!fields) {
        return std::nullopt;
    }
    return json(fieldsJson(*fields));
}

std::int64_t numberIn(const json& status, const char* name) {
    const auto found = status.find(name);
    return found != status.end() && found->is_number() ? found->get<std::int64_t>() : -1;
}

bool flagSet(const json& status, std::uint16_t flag) {
    return (numberIn(status, "flags") & flag) != 0;
}

bool isCashDocument(DocumentType kind) {
    return kind == DocumentType::CashIn || kind == DocumentType::CashOut;
}

// The drawer's kopecks from the shift status (0x10), which the register
// keeps across a restart; -1 when it did not answer with one.
std::int64_t drawerKopecks(const CallResult& shift) {
    constexpr std::size_t kShiftStatusBytes = 29;
    constexpr std::size_t kDrawerOffset = 21;
    if (!shift.ok() || shift.answer.status != StatusCode::kOk ||
        shift.answer.data.size() != kShiftStatusBytes) {
        return -1;
    }
    return static_cast<std::int64_t>(le::get64(shift.answer.data.data() + kDrawerOffset));
}

// Whether the one document the register stored since `before` is of the
// request's kind, as far as the status tells. Each kind leaves its own
// mark: a receipt counts in the shift's receipts, a shift open makes a new
// open shift, a shift close ends the open one, an archive close closes the
// archive, a registration counts in the registrations, and cash in and out
// move the drawer up and down (a cash out beyond the drawer is refused, so
// it always lowers it). Another program's document of another kind between
// two runs of the service is thus never taken for the request's.
bool ofKind(DocumentType kind, const json& before, const json& now) {
    const auto grew = [&](const char* name, std::int64_t by) {
        return numberIn(now, name) == numberIn(before, name) + by;
    };
    const auto flagNow = [&](std::uint16_t flag, bool was, bool is) {
        return flagSet(before, flag) == was && flagSet(now, flag) == is;
    };
    const bool sameShiftOpen = grew("shiftNumber", 0) && flagNow(FrStatus::kShiftOpen, true, true);
    const bool archiveStaysOpen = flagNow(FrStatus::kArchiveClosed, false, false);
    switch (kind) {
        case DocumentType::Receipt:
            return grew("receiptCounter", 1) && sameShiftOpen && archiveStaysOpen;
        case DocumentType::ShiftOpen:
            return grew("shiftNumber", 1) && flagNow(FrStatus::kShiftOpen, false, true);
        case DocumentType::Registration:
            return grew("registrationCount", 1);
        case DocumentType::ShiftClose:
            return grew("shiftNumber", 0) && grew("registrationCount", 0) &&
                   flagNow(FrStatus::kShiftOpen, true, false);
        case DocumentType::ArchiveClose:
            return grew("shiftNumber", 0) && grew("registrationCount", 0) &&
                   flagNow(FrStatus::kArchiveClosed, false, true);
        case DocumentType::CashIn:
        case DocumentType::CashOut: {
            const std::int64_t was = numberIn(before, "cashInDrawer");
            const std::int64_t is = numberIn(now, "cashInDrawer");
            const bool moved =
                was >= 0 && is >= 0 && (kind == DocumentType::CashIn ? is > was : is < was);
            return moved && grew("receiptCounter", 0) && grew("registrationCount", 0) &&
                   sameShiftOpen && archiveStaysOpen;
        }
    }
    return false;
}

Reply unknownReply(const KeyRecord& record, const std::optional<json>& now, const char* why) {
    json body{{"error", "outcome unknown"},
              {"message", why},
              {"registerAnswering", now.has_value()},
              {"lastDocumentNumberBefore", record.lastNumberBefore},
              {"lastDocumentNumber", nullptr}};
    if (now) {
        body["lastDocumentNumber"] = (*now)["lastDocumentNumber"];
    }
    return Reply{http::kOutcomeUnknown, body};
}

// What the register can say of its last document without printing it: its
// number and time from the status, and a receipt's number in the shift.
// The fiscal sign and the total are only on the paper and in the journal.
Reply recoveredReply(DocumentType kind, const json& now) {
    json body{{"code", StatusCode::kOk},
              {"message", statusText(StatusCode::kOk)},
              {"document", std::string(documentKind(kind).name)},
              {"documentNumber", now["lastDocumentNumber"]},
              {"dateTime", now["lastDocumentTime"]},
              {"dateTimeLocal", now["lastDocumentTimeLocal"]},
              {"shiftNumber", now["shiftNumber"]},
              {"recovered", true}};
    if (kind == DocumentType::Receipt) {
        body["receiptNumber"] = now["receiptCounter"];
    }
    return Reply{http::kOk, body};
}

std::string bodyHash(const std::string& path, const json& body) {
    json withoutSecrets = body;
    if (withoutSecrets.is_object()) {
        withoutSecrets.erase("password");
    }
    // nlohmann's objects keep their keys sorted: one text per body.
    return requestBodyHash(path + "\n" + withoutSecrets.dump());
}

}  // namespace

bool validIdempotencyKey(const std::string& key) {
    if (key.empty() || key.size() > kMaxIdempotencyKeyBytes) {
        return false;
    }
    for (const char c : key) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

KeyedRequests::KeyedRequests(IdempotencyJournal& journal, RequestQueue& queue, std::size_t keepKeys)
    : journal_(journal), queue_(queue), keepKeys_(keepKeys) {}

Reply KeyedRequests::storageFault() {
    return errorReply(http::kInternalError,
                      "the keys file cannot be written: " + journal_.lastError());
}

void KeyedRequests::release(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_.erase(key);
}

void KeyedRequests::cancelLeftOpen(RegisterLine& line) {
    HostClient& client = line.client();
    const CallResult open = client.queryOpenDocument();
    line.note(open);
    const bool nothingOpen = open.ok() && open.answer.status == StatusCode::kNoDocumentOpen;
    if (!nothingOpen) {
        line.note(client.cancelDocument());
    }
}

std::optional<json> KeyedRequests::readStatus(RegisterLine& line, bool waitForRegister) {
    std::optional<json> status;
    if (waitForRegister) {
        const std::optional<CallResult> answer = line.waitForStatus();
        status = answer ? statusJson(*answer) : std::nullopt;
    } else if (line.ready()) {
        const CallResult answer = line.client().call(CommandCode::kRegisterStatus);
        line.note(answer);
        status = statusJson(answer);
    }
    if (status) {
        addDrawer(line, *status);
    }
    return status;
}

void KeyedRequests::addDrawer(RegisterLine& line, json& status) {
    const CallResult shift = line.client().call(CommandCode::kShiftStatus);
    line.note(shift);
    status["cashInDrawer"] = drawerKopecks(shift);
}

KeyedRequests::Resolved KeyedRequests::judge(const KeyRecord& record,
                                             const std::optional<json>& now) {
    if (!now) {
        return {Resolution::Gone,
                unknownReply(record, now,
                             "the end was sent and the register does not answer yet: send the "
                             "request again with the same key")};
    }
    const json before = json::parse(record.statusBefore, nullptr, false);
    const std::int64_t last = numberIn(*now, "lastDocumentNumber");
    const auto kind = static_cast<DocumentType>(record.documentKind);
    if (now->value("serialNumber", "") != record.serialNumber) {
        return {Resolution::Unknown,
                unknownReply(record, now, "another register answers on the line")};
    }
    if (last == record.lastNumberBefore + 1 && ofKind(kind, before, *now)) {
        return {Resolution::Stored, recoveredReply(kind, *now)};
    }
    if (last == record.lastNumberBefore) {
        return {Resolution::NotStored, Reply{}};
    }
    return {Resolution::Unknown,
            unknownReply(record, now,
                         "the register made other documents meanwhile: compare "
                         "lastDocumentNumber with lastDocumentNumberBefore")};
}

KeyedRequests::Resolved KeyedRequests::resolve(const KeyRecord& record, RegisterLine& line,
                                               bool waitForRegister) {
    Resolved resolved = judge(record, readStatus(line, waitForRegister));
    if (resolved.what == Resolution::NotStored) {
        cancelLeftOpen(line);
    }
    return resolved;
}

// A key whose end was sent and not answered: the final answer once the
// register shows what became of it, or nothing when it was not stored and
// the request is to run again.
std::optional<Reply> KeyedRequests::settleUnanswered(const KeyRecord& record, RegisterLine& line) {
    Resolved resolved = resolve(record, line, true);
    switch (resolved.what) {
        case Resolution::Gone:
            pending_.insert(record.key);
            return resolved.reply;
        case Resolution::Stored:
        case Resolution::Unknown:
            return journal_.answer(record.key, resolved.reply.status, resolved.reply.body.dump())
                       ? resolved.reply
                       : storageFault();
        case Resolution::NotStored:
            break;
    }
    if (!journal_.markRunning(record.key)) {
        return storageFault();
    }
    return std::nullopt;
}

Reply KeyedRequests::runKeyed(KeyRecord record, const Job& job, RegisterLine& line) {
    if (record.state == KeyState::EndSent) {
        pending_.erase(record.key);
        if (std::optional<Reply> settled = settleUnanswered(record, line)) {
            return *settled;
        }
    }
    // A second run only follows an end that the register, once back, shows
    // it never stored.
    for (int run = 0; run < 2; ++run) {
        bool endSent = false;
        bool journalFailed = false;
        line.setBeforeDocumentEnd([&]() -> std::optional<CallResult> {
            CallResult status = line.client().call(CommandCode::kRegisterStatus);
            line.note(status);
            std::optional<json> fields = statusJson(status);
            if (fields && isCashDocument(static_cast<DocumentType>(record.documentKind))) {
                // Only a cash document is told from another by its drawer:
                // the others spare the extra call.
                addDrawer(line, *fields);
            }
            if (!fields) {
                return status.ok()
                           ? CallResult{CallError::Malformed,
                                        "the status before the end was refused", status.answer}
                           : status;
            }
            const std::string serialNumber = fields->value("serialNumber", "");
            const std::int64_t lastNumber = numberIn(*fields, "lastDocumentNumber");
            std::string statusBefore = fields->dump();
            if (!journal_.markEndSent(record.key, serialNumber, lastNumber, statusBefore)) {
                journalFailed = true;
                return CallResult{CallError::Malformed, "the keys file cannot be written", {}};
            }
            // The record as the journal now holds it, without reading it back.
            record.state = KeyState::EndSent;
            record.serialNumber = serialNumber;
            record.lastNumberBefore = lastNumber;
            record.statusBefore = std::move(statusBefore);
            endSent = true;
            return std::nullopt;
        });
        Reply reply = job(line);
        line.setBeforeDocumentEnd({});
        if (journalFailed || !endSent) {
            // Nothing was stored: a retry under the key runs as new.
            return journal_.forget(record.key) && !journalFailed ? reply : storageFault();
        }
        if (reply.status == http::kOk || reply.status == http::kRefused) {
            return journal_.answer(record.key, reply.status, reply.body.dump()) ? reply
                                                                                : storageFault();
        }
        if (std::optional<Reply> settled = settleUnanswered(record, line)) {
            return *settled;
        }
    }
    if (!journal_.forget(record.key)) {
        return storageFault();
    }
    return errorReply(http::kUnavailable,
                      "the register took the end twice and stored nothing: send the request "
                      "again with the same key");
}

void KeyedRequests::settlePending(RegisterLine& line) {
    if (pending_.empty()) {
        return;
    }
    std::vector<KeyRecord> records;
    for (const std::string& key : pending_) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<KeyRecord> record = journal_.find(key);
        // A key whose own retry is queued is settled by that retry.
        if (record && record->state == KeyState::EndSent && busy_.count(key) == 0) {
            records.push_back(*record);
        }
    }
    if (records.empty()) {
        return;
    }
    settle(records, readStatus(line, false), line);
}

void KeyedRequests::settle(const std::vector<KeyRecord>& records, const std::optional<json>& now,
                           RegisterLine& line) {
    if (!now) {
        return;
    }
    std::vector<Settlement> settlements;
    bool notStored = false;
    for (const KeyRecord& record : records) {
        const Resolved resolved = judge(record, now);
        notStored = notStored || resolved.what == Resolution::NotStored;
        settlements.push_back(Settlement{record.key, resolved.what == Resolution::NotStored,
                                         resolved.reply.status, resolved.reply.body.dump()});
        pending_.erase(record.key);
    }
    if (notStored) {
        cancelLeftOpen(line);
    }
    if (!journal_.settle(settlements)) {
        // Left as they were: the next document's settling tries again.
        for (const KeyRecord& record : records) {
            pending_.insert(record.key);
        }
    }
}

void KeyedRequests::settleAtStart() {
    journal_.prune(keepKeys_, nowSeconds());
    const std::vector<KeyRecord> running = journal_.inState(KeyState::Running);
    const std::vector<KeyRecord> endSent = journal_.inState(KeyState::EndSent);
    if (running.empty() && endSent.empty()) {
        return;
    }
    queue_.run([&](RegisterLine& line) {
        // A document begun under a key whose end was never sent was not
        // stored, and may still be open.
        std::vector<Settlement> forgotten;
        for (const KeyRecord& record : running) {
            forgotten.push_back(Settlement{record.key, true, 0, ""});
        }
        journal_.settle(forgotten);
        for (const KeyRecord& record : endSent) {
            pending_.insert(record.key);
        }
        const std::optional<json> now = readStatus(line, true);
        if (!running.empty()) {
            cancelLeftOpen(line);
        }
        settle(endSent, now, line);
        return Reply{};
    });
}

std::optional<DocumentReply> KeyedRequests::serve(const std::string& key, const std::string& path,
                                                  const json& body, DocumentType kind, Job job) {
    if (key.empty()) {
        // Unkeyed documents too wait until what an earlier end left is known.
        std::optional<Reply> reply = queue_.run([this, job = std::move(job)](RegisterLine& line) {
            settlePending(line);
            return job(line);
        });
        if (!reply) {
            return std::nullopt;
        }
        return DocumentReply{std::move(*reply), false};
    }
    KeyRecord record;
    record.key = key;
    record.bodyHash = bodyHash(path, body);
    record.documentKind = static_cast<int>(kind);
    record.createdSeconds = nowSeconds();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<KeyRecord> stored = journal_.find(key);
        if (stored && stored->bodyHash != record.bodyHash) {
            return DocumentReply{
                errorReply(http::kRefused, "idempotency key reused with another request"), false};
        }
        if (busy_.count(key) != 0 || (stored && stored->state == KeyState::Running)) {
            return DocumentReply{
                errorReply(http::kConflict, "a request with this idempotency key is still running"),
                false};
        }
        if (stored && stored->state == KeyState::Answered) {
            return DocumentReply{
                Reply{stored->answerStatus, json::parse(stored->answerBody, nullptr, false)}, true};
        }
        if (stored) {
            record = *stored;
        } else if (!journal_.take(record)) {
            return DocumentReply{storageFault(), false};
        }
        busy_.insert(key);
        if (++takenSincePrune_ >= 1000) {
            takenSincePrune_ = 0;
            journal_.prune(keepKeys_, record.createdSeconds);
        }
    }
    std::optional<Reply> reply =
        queue_.run([this, record, job = std::move(job)](RegisterLine& line) {
            settlePending(line);
            return runKeyed(record, job, line);
        });
    // A key left running would answer 409 to its retries until a restart.
    const bool forgotten = reply || record.state != KeyState::Running || journal_.forget(key);
    release(key);
    if (!forgotten) {
        return DocumentReply{storageFault(), false};
    }
    if (!reply) {
        return std::nullopt;
    }
    return DocumentReply{std::move(*reply), false};
}

}  // namespace frhost::serve
