#pragma once

#include "platform/uniquefd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace frhost::serve {

// Where a keyed request stands. Running: taken, its end not sent yet.
// EndSent: the end went to the register, which may have stored the
// document; the register's last document number before it is kept.
// Answered: the answer is final and is given again to every retry.
enum class KeyState { Running, EndSent, Answered };

// One key's row.
struct KeyRecord {
    std::string key;
    std::string bodyHash;
    int documentKind = 0;  // DocumentType of the endpoint
    KeyState state = KeyState::Running;
    std::string serialNumber;
    std::int64_t lastNumberBefore = -1;
    // The register's counters read with lastNumberBefore, as JSON: what tells
    // afterwards which kind of document came next. Kept only until the key
    // is answered.
    std::string statusBefore;
    int answerStatus = 0;
    std::string answerBody;
    std::int64_t createdSeconds = 0;
};

// What becomes of one key when several are settled at once: forgotten, or
// answered with status and body.
struct Settlement {
    std::string key;
    bool forget = false;
    int status = 0;
    std::string body;
};

// Owns one SQLite connection.
class SqliteConnection {
  public:
    SqliteConnection() = default;
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    SqliteConnection(SqliteConnection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    SqliteConnection& operator=(SqliteConnection&&) = delete;
    ~SqliteConnection();
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// The service's keys, in a SQLite file that outlives the service: every
// step is written through (WAL, synchronous FULL) before the register is
// told anything that depends on it, so that a service killed at any point
// finds on its next start what it may have left on the register.
class IdempotencyJournal {
  public:
    // Opens or makes the file (":memory:" keeps the keys for this process
    // only); empty, with error, when it cannot be used.
    static std::unique_ptr<IdempotencyJournal> open(const std::string& path, std::string& error);

    // Stored keys never leave the file before this age.
    static constexpr std::int64_t kKeepSeconds = 7 * 24 * 3600;

    std::optional<KeyRecord> find(const std::string& key);
    // Takes a new key as running; false when it is there already (the caller
    // then looks again) or the file cannot be written.
    bool take(const KeyRecord& record);
    bool markEndSent(const std::string& key, const std::string& serialNumber,
                     std::int64_t lastNumberBefore, const std::string& statusBefore);
    bool markRunning(const std::string& key);
    bool answer(const std::string& key, int status, const std::string& body);
    bool forget(const std::string& key);
    // All of them in one transaction: one write to the disk for many keys.
    bool settle(const std::vector<Settlement>& settlements);
    // Every key in state, oldest first.
    std::vector<KeyRecord> inState(KeyState state);
    // Drops answered keys older than kKeepSeconds, oldest first, while more
    // than keep keys are stored; how many went.
    std::size_t prune(std::size_t keep, std::int64_t nowSeconds);
    std::size_t count();

    // The last SQLite error, for the log and the 500 answer.
    std::string lastError();

  private:
    IdempotencyJournal(SqliteConnection db, platform::UniqueFd owner)
        : owner_(std::move(owner)), db_(std::move(db)) {}
    std::vector<KeyRecord> select(const char* where, const std::string& text);

    std::mutex mutex_;
    // Held for the journal's life, and given up only once the file is
    // closed: a second service on the same file would settle this one's
    // keys against its own register.
    platform::UniqueFd owner_;
    SqliteConnection db_;
};

// A hash of a request's body, in hex, that tells bodies apart without
// keeping them: the password is left out, so that the file holds no
// secret from which it could be read back.
std::string requestBodyHash(const std::string& canonicalBodyWithoutSecrets);

// The default file of the keys: $XDG_STATE_HOME/fr_host/keys.sqlite, else
// ~/.local/state/fr_host/keys.sqlite; empty when neither is known.
std::string defaultKeysPath();

}  // namespace frhost::serve
