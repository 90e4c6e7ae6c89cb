#pragma once

#include "tools/frhost/documents.h"
#include "tools/frhost/serve/idempotencyjournal.h"
#include "tools/frhost/serve/reply.h"
#include "tools/frhost/serve/requestqueue.h"

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace frhost::serve {

class RegisterLine;

// The answer to a document request, and whether it is a stored one given
// again.
struct DocumentReply {
    Reply reply;
    bool replayed = false;
};

// Keys in a request are 1 to this many printable ASCII bytes.
inline constexpr std::size_t kMaxIdempotencyKeyBytes = 128;
bool validIdempotencyKey(const std::string& key);

// The documents' requests, with or without an Idempotency-Key: a key makes
// a retried request give the first one's answer instead of a second
// document. Whatever the service may have left on the register (an end
// sent and not answered, here or by a service killed since) is settled
// before any other document is begun, so that the register's document
// number still tells whether that end was stored.
class KeyedRequests {
  public:
    KeyedRequests(IdempotencyJournal& journal, RequestQueue& queue, std::size_t keepKeys);

    // Settles every key an earlier run left: a key whose end was never sent
    // is forgotten (its document, if still open, cancelled); one whose end
    // was sent is resolved by the register's last document number. Keys
    // the register cannot be asked about now wait for its next document.
    void settleAtStart();

    // Runs a document's job through the queue; empty when the queue is full.
    // key empty: no key. path and body tell requests apart under one key.
    std::optional<DocumentReply> serve(const std::string& key, const std::string& path,
                                       const nlohmann::json& body, DocumentType kind, Job job);

  private:
    enum class Resolution { Stored, NotStored, Unknown, Gone };
    struct Resolved {
        Resolution what = Resolution::Gone;
        Reply reply;
    };

    Reply runKeyed(KeyRecord record, const Job& job, RegisterLine& line);
    // The register's status, waiting up to the line's recovery wait for it
    // when asked to; empty when it does not answer.
    std::optional<nlohmann::json> readStatus(RegisterLine& line, bool waitForRegister);
    // Adds the drawer's kopecks (-1 when not known), by which a cash in is
    // told from a cash out.
    void addDrawer(RegisterLine& line, nlohmann::json& status);
    // What became of a key's end, by the register's status now.
    Resolved judge(const KeyRecord& record, const std::optional<nlohmann::json>& now);
    Resolved resolve(const KeyRecord& record, RegisterLine& line, bool waitForRegister);
    std::optional<Reply> settleUnanswered(const KeyRecord& record, RegisterLine& line);
    // Settles the keys left with their end sent, when the register answers.
    void settlePending(RegisterLine& line);
    void settle(const std::vector<KeyRecord>& records, const std::optional<nlohmann::json>& now,
                RegisterLine& line);
    void cancelLeftOpen(RegisterLine& line);
    void release(const std::string& key);
    Reply storageFault();

    IdempotencyJournal& journal_;
    RequestQueue& queue_;
    const std::size_t keepKeys_;
    std::mutex mutex_;
    // Keys whose request is queued or running in this process: a second
    // request under one of them is answered 409.
    std::set<std::string> busy_;
    // Keys with their end sent and no answer stored, touched by the worker
    // alone.
    std::set<std::string> pending_;
    std::size_t takenSincePrune_ = 0;
};

}  // namespace frhost::serve
