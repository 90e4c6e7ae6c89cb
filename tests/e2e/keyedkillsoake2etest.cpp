// Keyed receipts through kills: tills sell through a real `fr_host serve`
// while the register's power is cut, or the service is killed with SIGKILL
// and started again on the same keys file and port, at random moments. Each
// till sends every sale under a key of its own and retries a failed or
// unanswered request with the same key until the answer is final. The
// journal on the card, read as fr_archive reads it, must then hold every
// sale exactly once, at the number its 200 named.
//
// FISCAL_KEY_SEED replays a run's choices (the seed is printed);
// FISCAL_KEY_ROUNDS (45) sets how many kills, FISCAL_KEY_TILLS (3) how many
// tills sell at once.

#include "codec/documenttype.h"
#include "tools/simboard/childprocess.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>

#include "support/servedregister.h"
#include "support/soakshop.h"
#include "support/toolrun.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using testing_support::adminBody;
using testing_support::HttpAnswer;
using testing_support::ServedRegister;
using testing_support::ServiceClient;

// However the service and the register are killed, a key gets its final
// answer within this; beyond it the till gives up and the key counts as
// never answered.
constexpr auto kKeyDeadline = std::chrono::seconds(150);
// After a kill every till has a final answer again within this.
constexpr auto kRecoveryDeadline = std::chrono::seconds(120);

// `fr_host serve` as its own process on the register's line, kept on one
// keys file and, after its first start, one port: what a point-of-sale
// program sees when the service is restarted under it.
class ServiceProcess {
  public:
    ServiceProcess(std::string hostPort, std::string directory)
        : hostPort_(std::move(hostPort)), directory_(std::move(directory)) {}

    // The first start takes any free port and reads it from what the service
    // prints; later ones take that port again.
    bool start(std::string& error) {
        const std::string log = directory_ + "/serve-" + std::to_string(++starts_) + ".log";
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        const std::vector<std::string> args{"-p",       hostPort_,         "--timeout", "3000",
                                            "serve",    "--listen",        listen,      "--state",
                                            keysPath(), "--recovery-wait", "60000"};
        if (!child_.start(std::string(FISCAL_BIN_DIR) + "/fr_host", args, directory_, log, error)) {
            return false;
        }
        if (port_ != 0) {
            return true;
        }
        // The keys file is empty at the first start: nothing to settle, the
        // service listens at once.
        const std::regex serving("serving http://127\\.0\\.0\\.1:([0-9]+)/");
        for (int waited = 0; waited < 30000; waited += 50) {
            std::smatch found;
            const std::string text = testing_support::SimRegister::readFile(log);
            if (std::regex_search(text, found, serving)) {
                port_ = std::stoi(found[1]);
                return true;
            }
            if (!child_.isRunning()) {
                error = "fr_host serve ended: " + text;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        error = "fr_host serve never said where it listens";
        return false;
    }

    // Killed wherever it is, as by the OOM killer or a crash: nothing of it
    // runs on, and only its keys file remembers.
    void kill() {
        if (child_.pid() > 0) {
            ::kill(child_.pid(), SIGKILL);
            child_.wait();
        }
    }

    void stop() { child_.stop(); }
    int port() const { return port_; }
    std::string keysPath() const { return directory_ + "/keys.sqlite"; }

  private:
    std::string hostPort_;
    std::string directory_;
    int port_ = 0;
    int starts_ = 0;
    simboard::ChildProcess child_;
};

// What one key ended with, as the till saw it.
struct KeyOutcome {
    std::string key;
    std::string sale;  // the one line's name, which no other key's receipt has
    int status = 0;    // the final answer; 0 when none came before the deadline
    std::int64_t documentNumber = -1;
    bool recovered = false;
    bool replayed = false;
    int attempts = 0;
};

struct Figures {
    std::atomic<int> registerKills{0};
    std::atomic<int> serviceKills{0};
    std::atomic<int> retries{0};
};

// One point-of-sale till: one sale after another, each under its own key,
// retried with that key until the service gives a final answer.
class Till {
  public:
    Till(int number, std::uint64_t seed, const ServiceProcess& service, Figures& figures)
        : number_(number), rng_(seed), service_(service), figures_(figures) {}

    void run(const std::atomic<bool>& stop) {
        for (int n = 1; !stop; ++n) {
            outcomes_.push_back(sell(n));
            ++finished_;
        }
    }

    int finished() const { return finished_; }
    // Only once run has returned.
    const std::vector<KeyOutcome>& outcomes() const { return outcomes_; }

  private:
    KeyOutcome sell(int n) {
        KeyOutcome outcome;
        outcome.key = "till-" + std::to_string(number_) + "/" + std::to_string(n);
        outcome.sale = "Sale " + std::to_string(number_) + "-" + std::to_string(n);
        // One line named after the key, and a few more to vary how long the
        // receipt takes, so that the kills fall on every step of it.
        json items = json::array();
        const int lines = static_cast<int>(pick(1, 6));
        for (int i = 0; i < lines; ++i) {
            items.push_back({{"name", i == 0 ? outcome.sale : "Item " + std::to_string(i)},
                             {"price", std::to_string(pick(1, 500)) + ".50"},
                             {"quantity", 1},
                             {"section", 1 + i % 4},
                             {"taxRate", testing_support::kVat20}});
        }
        const json body = adminBody(
            {{"receipt",
              {{"operation", "sale"}, {"items", items}, {"payments", {{"cash", "5000.00"}}}}}});
        const Clock::time_point deadline = Clock::now() + kKeyDeadline;
        while (Clock::now() < deadline) {
            ++outcome.attempts;
            if (outcome.attempts > 1) {
                ++figures_.retries;
            }
            ServiceClient http(service_.port());
            const HttpAnswer answer = http.postKeyed("/api/receipt", body, outcome.key);
            if (isFinal(answer)) {
                outcome.status = answer.status;
                outcome.replayed = answer.replayed;
                if (answer.status == 200) {
                    outcome.documentNumber = answer.body.value("documentNumber", std::int64_t{-1});
                    outcome.recovered = answer.body.value("recovered", false);
                } else {
                    ADD_FAILURE() << outcome.key << " got a final " << answer.status << ": "
                                  << answer.text;
                }
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(20, 200)));
        }
        ADD_FAILURE() << outcome.key << " got no final answer in " << kKeyDeadline.count()
                      << " s of retries";
        return outcome;
    }

    // A point-of-sale program tries again on no answer, on a conflict with
    // its own earlier request, a full queue, a fault of the keys file and an
    // outcome not yet known; a 504 that the service gives again is the
    // service's last word on the key.
    static bool isFinal(const HttpAnswer& answer) {
        switch (answer.status) {
            case 0:
            case 409:
            case 500:
            case 503:
                return false;
            case 504:
                return answer.replayed;
            default:
                return true;
        }
    }

    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
    }

    int number_;
    std::mt19937_64 rng_;
    const ServiceProcess& service_;
    Figures& figures_;
    std::atomic<int> finished_{0};
    std::vector<KeyOutcome> outcomes_;
};

// The tills at work, each on a thread of its own, until finish (or the end
// of the test, however it ends).
class Tills {
  public:
    Tills(int count, std::uint64_t seed, const ServiceProcess& service, Figures& figures) {
        for (int t = 0; t < count; ++t) {
            tills_.emplace_back(t + 1, seed + 1 + static_cast<std::uint64_t>(t), service, figures);
        }
        for (Till& till : tills_) {
            threads_.emplace_back([this, &till] { till.run(stop_); });
        }
    }
    Tills(const Tills&) = delete;
    Tills& operator=(const Tills&) = delete;
    ~Tills() { finish(); }

    // Whether every till got a final answer for some key within wait from
    // now: the service and the register are back in service.
    bool eachFinishesAnotherKey(std::chrono::seconds wait) const {
        std::vector<int> counts;
        for (const Till& till : tills_) {
            counts.push_back(till.finished());
        }
        const Clock::time_point deadline = Clock::now() + wait;
        for (std::size_t t = 0; t < tills_.size(); ++t) {
            while (tills_[t].finished() <= counts[t]) {
                if (Clock::now() >= deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return true;
    }

    // Each till ends its current key, retried to its final answer.
    void finish() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    // Only after finish.
    const std::deque<Till>& all() const { return tills_; }

  private:
    std::atomic<bool> stop_{false};
    std::deque<Till> tills_;
    std::vector<std::thread> threads_;
};

// The sales in the journal: each sale line's name with the numbers of the
// documents that hold it, from fr_archive's export of the card.
struct JournalSales {
    std::map<std::string, std::vector<std::int64_t>> documentsOf;
    std::int64_t lastNumber = 0;
    std::string problem;
};

JournalSales readJournal(const std::string& archive) {
    JournalSales out;
    const testing_support::ToolRun verified = testing_support::runFrArchive({"verify", archive});
    if (verified.exit != 0) {
        out.problem = "fr_archive verify: " + verified.all();
    }
    const testing_support::ToolRun exported =
        testing_support::runFrArchive({"export", "--json", archive});
    const json documents = json::parse(exported.out, nullptr, false);
    if (exported.exit != 0 || !documents.is_array()) {
        out.problem += "fr_archive export: " + exported.all();
        return out;
    }
    const std::regex sale("Sale [0-9]+-[0-9]+");
    for (const json& document : documents) {
        const std::int64_t number = document.value("number", std::int64_t{-1});
        out.lastNumber = std::max(out.lastNumber, number);
        if (!document.contains("items")) {
            continue;
        }
        for (const json& item : document["items"]) {
            const std::string name = item.value("name", "");
            if (std::regex_match(name, sale)) {
                out.documentsOf[name].push_back(number);
            }
        }
    }
    return out;
}

TEST(KeyedKillSoak, EveryKeyHasOneDocumentThroughKillsOfRegisterAndService) {
    const std::uint64_t seed = testing_support::soakSeed("FISCAL_KEY_SEED");
    const int rounds = static_cast<int>(testing_support::soakSetting("FISCAL_KEY_ROUNDS", 45));
    const int count = static_cast<int>(testing_support::soakSetting("FISCAL_KEY_TILLS", 3));
    std::cout << "keyed kill soak: FISCAL_KEY_SEED=" << seed << " FISCAL_KEY_ROUNDS=" << rounds
              << " FISCAL_KEY_TILLS=" << count << std::endl;
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_GT(count, 0);
    std::mt19937_64 rng(seed);
    const auto pick = [&rng](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };

    ServedRegister served({}, true, ServedRegister::Service::None);
    // Registration and shift open, before any key.
    const std::int64_t before = 2;
    const std::string hostPort = served.reg().board().hostPort();
    ServiceProcess service(hostPort, served.reg().root());
    {
        std::string error;
        ASSERT_TRUE(service.start(error)) << error;
    }

    // This thread powers the board on and starts the service: what it starts
    // ends with it, so the tills sell on threads of their own.
    Figures figures;
    Tills tills(count, seed, service, figures);
    const Clock::time_point start = Clock::now();
    int round = 0;
    for (; round < rounds && !::testing::Test::HasFailure(); ++round) {
        // Every till busy with a receipt, at some step of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 1500)));
        if (pick(0, 1) == 0) {
            served.reg().cutPower();
            ++figures.registerKills;
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 1500)));
            if (!served.reg().powerOnForAnotherHost()) {
                ADD_FAILURE() << "round " << round << ": the register does not start";
                break;
            }
        } else {
            service.kill();
            ++figures.serviceKills;
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 500)));
            std::string error;
            if (!service.start(error)) {
                ADD_FAILURE() << "round " << round << ": " << error;
                break;
            }
        }
        // Every till has had a final answer since: the round is over, and
        // the next kill falls on new requests as well as on retries.
        if (!tills.eachFinishesAnotherKey(kRecoveryDeadline)) {
            ADD_FAILURE() << "round " << round << ": a till had no final answer "
                          << kRecoveryDeadline.count() << " s after the kill";
            break;
        }
    }
    tills.finish();
    service.stop();
    served.reg().powerOff();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    const JournalSales journal =
        readJournal(served.reg().root() + testing_support::JournalFile::kArchivePath);
    EXPECT_TRUE(journal.problem.empty()) << journal.problem;
    int keys = 0;
    int acknowledged = 0;
    int recovered = 0;
    int replays = 0;
    int duplicates = 0;
    int lost = 0;
    int unanswered = 0;
    std::set<std::int64_t> named;
    for (const Till& till : tills.all()) {
        for (const KeyOutcome& outcome : till.outcomes()) {
            ++keys;
            const auto found = journal.documentsOf.find(outcome.sale);
            const std::size_t stored =
                found == journal.documentsOf.end() ? 0 : found->second.size();
            if (stored > 1) {
                ++duplicates;
                ADD_FAILURE() << outcome.key << " is in the journal " << stored << " times";
            }
            if (outcome.status != 200) {
                ++unanswered;
                continue;
            }
            ++acknowledged;
            recovered += outcome.recovered ? 1 : 0;
            replays += outcome.replayed ? 1 : 0;
            if (stored == 0 || found->second.front() != outcome.documentNumber) {
                ++lost;
                ADD_FAILURE() << outcome.key << " was answered document " << outcome.documentNumber
                              << " and the journal holds it "
                              << (stored == 0 ? std::string("nowhere")
                                              : "at " + std::to_string(found->second.front()));
            }
            EXPECT_TRUE(named.insert(outcome.documentNumber).second)
                << "two keys answered document " << outcome.documentNumber;
        }
    }
    // Nothing but the keys' receipts came after the shift's open: no
    // document of a key without its sale, no sale without its key.
    EXPECT_EQ(journal.lastNumber, before + keys);
    EXPECT_EQ(static_cast<int>(journal.documentsOf.size()), keys);
    EXPECT_GE(figures.registerKills + figures.serviceKills, rounds);
    std::cout << "keyed kill soak: " << round << " rounds, " << figures.registerKills
              << " register kills, " << figures.serviceKills << " service kills, " << keys
              << " keys, " << acknowledged << " answered 200 (" << recovered << " recovered, "
              << replays << " replays), " << figures.retries << " retries, duplicates "
              << duplicates << ", lost " << lost << ", without a final answer " << unanswered
              << ", " << elapsed << " s" << std::endl;
    RecordProperty("rounds", round);
    RecordProperty("duplicates", duplicates);
    RecordProperty("lost", lost);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(unanswered, 0);
}

}  // namespace
