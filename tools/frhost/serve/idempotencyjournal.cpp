/*
 * Keeps one row per idempotency key in SQLite and moves it through its states, so that an
 * interrupted request can be judged later from what the row still holds. Opening takes a lock file
 * first, then the database, then the settings and schema. The journal's methods share one
 * connection behind one mutex that is not recursive, so a method holding it must not call another
 * that locks. Reads go through select and recordOf, writes through run, which reports both success
 * and whether a row was touched. A key is taken, marked when its end goes out, then answered or
 * forgotten.
 */
#include "tools/frhost/serve/idempotencyjournal.h"

#include "codec/bytes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>

#include <sodium.h>

namespace frhost::serve {
namespace {

// Owns one prepared statement; every value of the request goes in through
// a bound parameter, never into the SQL text.
class Statement {
  public:
    // When preparing fails the statement stays null; callers check valid() before they bind or
    // step.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            statement_ = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Finalizing null does nothing, so a failed preparation needs no case of its own.
    ~Statement() { sqlite3_finalize(statement_); }

    bool valid() const { return statement_ != nullptr; }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound and be gone
        // before the step.
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t number) { sqlite3_bind_int64(statement_, index, number); }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(statement_); }
    std::string text(int column) const {
        // The text is fetched before its byte count, because fetching may convert the value and
        // change its length. The count, not a terminator, sets the string's size, and SQL NULL
        // becomes an empty string.
        const unsigned char* value = sqlite3_column_text(statement_, column);
        return value
                   ? std::string(reinterpret_cast<const char*>(value),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs at each open and leaves an existing table as it is, so a column added here would not reach
// a file made earlier. The defaults fill what take does not write: a fresh row has
// last_number_before -1 and empty texts.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS idempotency_keys ("
    " key TEXT PRIMARY KEY,"
    " body_hash TEXT NOT NULL,"
    " document_kind INTEGER NOT NULL,"
    " state INTEGER NOT NULL,"
    " serial_number TEXT NOT NULL DEFAULT '',"
    " last_number_before INTEGER NOT NULL DEFAULT -1,"
    " status_before TEXT NOT NULL DEFAULT '',"
    " answer_status INTEGER NOT NULL DEFAULT 0,"
    " answer_body TEXT NOT NULL DEFAULT '',"
    " created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idempotency_keys_age ON idempotency_keys (created);";

// recordOf reads these columns by position, 0 for key up to 9 for created: change the order in
// both places together.
constexpr const char* kColumns =
    "SELECT key, body_hash, document_kind, state, serial_number, last_number_before,"
    " status_before, answer_status, answer_body, created FROM idempotency_keys ";

// A key's final answer. The status read before its end is there only to
// tell what became of an end that got no answer; once answered it is dead
// weight, over a third of the row, so it goes.
constexpr const char* kAnswerSql =
    "UPDATE idempotency_keys SET state = ?2, answer_status = ?3, answer_body = ?4, "
    "status_before = '' WHERE key = ?1";

KeyRecord recordOf(const Statement& row) {
    KeyRecord record;
    record.key = row.text(0);
    record.bodyHash = row.text(1);
    record.documentKind = static_cast<int>(row.number(2));
    // The enum's number is what the file stores (Running 0, EndSent 1, Answered 2), so reordering
    // KeyState would change the meaning of rows already written.
    record.state = static_cast<KeyState>(row.number(3));
    record.serialNumber = row.text(4);
    record.lastNumberBefore = row.number(5);
    record.statusBefore = row.text(6);
    record.answerStatus = static_cast<int>(row.number(7));
    record.answerBody = row.text(8);
    record.createdSeconds = row.number(9);
    return record;
}

using Value = std::variant<std::string, std::int64_t>;

// SQLite counts parameters from 1, so the first value fills ?1, the second ?2; the list must
// follow the numbers in the SQL. The visit picks the text or the integer bind by the type each
// value holds.
void bindAll(Statement& statement, const std::vector<Value>& values) {
    int index = 1;
    for (const Value& value : values) {
        std::visit([&](const auto& v) { statement.bind(index, v); }, value);
        ++index;
    }
}

}  // namespace

SqliteConnection::~SqliteConnection() {
    // Statements live only inside the methods that use them, so none is still open here to make
    // the close fail.
    sqlite3_close(db_);
}

std::unique_ptr<IdempotencyJournal> IdempotencyJournal::open(const std::string& path,
                                                             std::string& error) {
    platform::UniqueFd owner;
    // An in-memory journal has no file another process could share, so it needs neither directory
    // nor lock.
    if (path != ":memory:") {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) {
            // The error code is not looked at: if the directory is missing afterwards, opening the
            // lock file fails and reports it.
            std::filesystem::create_directories(parent, ec);
        }
        // Two services on one keys file would each settle the other's keys
        // against their own register, and share the tills' keys between two
        // registers.
        const std::string lockPath = path + ".lock";
        // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, and
        // with it the lock.
        owner = platform::UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!owner.isValid()) {
            error = "cannot open " + lockPath + ": " + std::strerror(errno);
            return nullptr;
        }
        // LOCK_NB makes a second service fail at once instead of waiting. The kernel drops the
        // lock when the process ends, so a lock file left behind by a killed service does not
        // block the next start.
        if (::flock(owner.get(), LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK
                        ? "the keys file " + path +
                              " is in use by another fr_host serve; give each service its own "
                              "with --state FILE"
                        : "cannot lock " + lockPath + ": " + std::strerror(errno);
            return nullptr;
        }
    }
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite may hand back a connection even when opening fails; owning it before the check closes
    // it on that path too, after its message is read.
    SqliteConnection db(raw);
    if (opened != SQLITE_OK) {
        error = "cannot open the keys file " + path + ": " +
                (raw ? sqlite3_errmsg(raw) : "out of memory");
        return nullptr;
    }
    // Each step is on the disk before the register hears of what follows it.
    for (const char* setting : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=FULL;",
                                "PRAGMA busy_timeout=5000;", kSchema}) {
        char* message = nullptr;
        if (sqlite3_exec(db.get(), setting, nullptr, nullptr, &message) != SQLITE_OK) {
            error = "cannot use the keys file " + path + ": " +
                    (message ? message : sqlite3_errmsg(db.get()));
            // SQLite allocates this message and the caller frees it; null is accepted.
            sqlite3_free(message);
            return nullptr;
        }
    }
    return std::unique_ptr<IdempotencyJournal>(
        new IdempotencyJournal(std::move(db), std::move(owner)));
}

std::string IdempotencyJournal::lastError() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied into a string under the lock, since SQLite's own text may be overwritten by the next
    // call on the connection.
    return sqlite3_errmsg(db_.get());
}

// The where text goes into the SQL as it is and must be a constant of this code; only ?1 carries a
// caller's value. A statement that cannot be prepared gives an empty list, the same as no match.
std::vector<KeyRecord> IdempotencyJournal::select(const char* where, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement statement(db_.get(), (std::string(kColumns) + where).c_str());
    std::vector<KeyRecord> found;
    if (!statement.valid()) {
        return found;
    }
    statement.bind(1, text);
    while (statement.step() == SQLITE_ROW) {
        found.push_back(recordOf(statement));
    }
    return found;
}

std::optional<KeyRecord> IdempotencyJournal::find(const std::string& key) {
    std::vector<KeyRecord> found = select("WHERE key = ?1", key);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<KeyRecord> IdempotencyJournal::inState(KeyState state) {
    // select binds text only, so the state travels as a decimal, EndSent as "1", and is cast back
    // in SQL. The rowid settles the order of keys created in the same second.
    return select("WHERE state = CAST(?1 AS INTEGER) ORDER BY created, rowid",
                  std::to_string(static_cast<int>(state)));
}

namespace {

// The caller holds the mutex, because sqlite3_changes speaks of the connection's latest write. The
// count has no meaning after BEGIN, COMMIT or ROLLBACK, which do not set it. When preparing fails,
// changed is left untouched, so callers start it at false.
bool run(sqlite3* db, const char* sql, const std::vector<Value>& values, bool& changed) {
    Statement statement(db, sql);
    if (!statement.valid()) {
        return false;
    }
    bindAll(statement, values);
    const bool done = statement.step() == SQLITE_DONE;
    changed = sqlite3_changes(db) > 0;
    return done;
}

}  // namespace

// The primary key decides between two takers: for a key already there the insert is ignored,
// changes no row, and this returns false. The state written is Running whatever the record says.
bool IdempotencyJournal::take(const KeyRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    return run(db_.get(),
               "INSERT OR IGNORE INTO idempotency_keys (key, body_hash, document_kind, state, "
               "created) VALUES (?1, ?2, ?3, ?4, ?5)",
               {record.key, record.bodyHash, std::int64_t{record.documentKind},
                std::int64_t{static_cast<int>(KeyState::Running)}, record.createdSeconds},
               changed) &&
           changed;
}

// Must return true before the end goes to the register, or a crash would leave no trace of it. A
// second run under the same key overwrites the values of the first; a key without a row gives
// false.
bool IdempotencyJournal::markEndSent(const std::string& key, const std::string& serialNumber,
                                     std::int64_t lastNumberBefore,
                                     const std::string& statusBefore) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    return run(db_.get(),
               "UPDATE idempotency_keys SET state = ?2, serial_number = ?3, "
               "last_number_before = ?4, status_before = ?5 WHERE key = ?1",
               {key, std::int64_t{static_cast<int>(KeyState::EndSent)}, serialNumber,
                lastNumberBefore, statusBefore},
               changed) &&
           changed;
}

// Only the state goes back; the numbers of the earlier end stay in the row until markEndSent
// replaces them.
bool IdempotencyJournal::markRunning(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    return run(db_.get(), "UPDATE idempotency_keys SET state = ?2 WHERE key = ?1",
               {key, std::int64_t{static_cast<int>(KeyState::Running)}}, changed) &&
           changed;
}

bool IdempotencyJournal::answer(const std::string& key, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    return run(db_.get(), kAnswerSql,
               {key, std::int64_t{static_cast<int>(KeyState::Answered)}, std::int64_t{status},
                body},
               changed) &&
           changed;
}

// Unlike the other single-key writes, this succeeds when the key has no row: what counts is that
// it is gone.
bool IdempotencyJournal::forget(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    return run(db_.get(), "DELETE FROM idempotency_keys WHERE key = ?1", {key}, changed);
}

bool IdempotencyJournal::settle(const std::vector<Settlement>& settlements) {
    if (settlements.empty()) {
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    // IMMEDIATE takes the write lock at the start, so a busy file shows here, before a row is
    // changed.
    if (!run(db_.get(), "BEGIN IMMEDIATE", {}, changed)) {
        return false;
    }
    bool done = true;
    for (const Settlement& settlement : settlements) {
        // After the first failure the remaining settlements are skipped and the whole batch is
        // rolled back. A key without a row is no failure, as changed is not looked at.
        done =
            done && (settlement.forget
                         ? run(db_.get(), "DELETE FROM idempotency_keys WHERE key = ?1",
                               {settlement.key}, changed)
                         : run(db_.get(), kAnswerSql,
                               {settlement.key, std::int64_t{static_cast<int>(KeyState::Answered)},
                                std::int64_t{settlement.status}, settlement.body},
                               changed));
    }
    // The run comes before done in the condition, so the transaction is ended on both paths; a
    // clean rollback still returns false.
    return run(db_.get(), done ? "COMMIT" : "ROLLBACK", {}, changed) && done;
}

std::size_t IdempotencyJournal::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement statement(db_.get(), "SELECT count(*) FROM idempotency_keys");
    // A failed count gives 0, which makes prune delete nothing.
    return statement.valid() && statement.step() == SQLITE_ROW
               ? static_cast<std::size_t>(statement.number(0))
               : 0;
}

std::size_t IdempotencyJournal::prune(std::size_t keep, std::int64_t nowSeconds) {
    // Called before the lock is taken, since count locks the same mutex.
    const std::size_t stored = count();
    if (stored <= keep) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    const bool done =
        run(db_.get(),
            "DELETE FROM idempotency_keys WHERE rowid IN (SELECT rowid FROM idempotency_keys "
            "WHERE state = ?1 AND created < ?2 ORDER BY created, rowid LIMIT ?3)",
            {std::int64_t{static_cast<int>(KeyState::Answered)}, nowSeconds - kKeepSeconds,
             static_cast<std::int64_t>(stored - keep)},
            changed);
    return done ? static_cast<std::size_t>(sqlite3_changes(db_.get())) : 0;
}

// SHA-256 over the exact bytes given, so the caller must produce the same text for the same
// request. Stored hashes are compared with new ones: changing the hash or that text would refuse
// retries of keys already in the file.
std::string requestBodyHash(const std::string& canonicalBodyWithoutSecrets) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest,
                       reinterpret_cast<const unsigned char*>(canonicalBodyWithoutSecrets.data()),
                       canonicalBodyWithoutSecrets.size());
    return toHex(digest, sizeof digest);
}

std::string defaultKeysPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored and HOME is tried, so the file does not depend on the
    // working directory.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/fr_host/keys.sqlite";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/state/fr_host/keys.sqlite";
    }
    return "";
}

}  // namespace frhost::serve
