#pragma once

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/serve/service.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>

#include <gtest/gtest.h>

#include "support/expectedtotals.h"
#include "support/simregister.h"

namespace testing_support {

// One HTTP answer of the service, its body parsed.
struct HttpAnswer {
    int status = 0;  // 0: no answer at all
    nlohmann::json body;
    std::string text;
    bool replayed = false;  // Idempotent-Replayed: true
};

// A client of the service as a point-of-sale program is, on the loopback
// address; every request waits as long as the register may take.
class ServiceClient {
  public:
    ServiceClient(int port, std::string token = "") : http_("127.0.0.1", port), token_(token) {
        http_.set_read_timeout(180, 0);
        http_.set_connection_timeout(5, 0);
    }

    // Connects from this loopback address (any of 127.0.0.0/8) rather than
    // 127.0.0.1, so that many clients count as many peers, as the tills of
    // a shop do.
    void connectFrom(const std::string& address) { http_.set_interface(address); }

    HttpAnswer get(const std::string& path) { return answer(http_.Get(path.c_str(), headers())); }
    HttpAnswer post(const std::string& path, const nlohmann::json& body) {
        return postText(path, body.dump());
    }
    HttpAnswer postText(const std::string& path, const std::string& body,
                        const std::string& type = "application/json") {
        return answer(http_.Post(path.c_str(), headers(), body, type.c_str()));
    }
    // A document request under an Idempotency-Key.
    HttpAnswer postKeyed(const std::string& path, const nlohmann::json& body,
                         const std::string& key) {
        httplib::Headers all = headers();
        all.emplace("Idempotency-Key", key);
        return answer(http_.Post(path.c_str(), all, body.dump(), "application/json"));
    }

  private:
    httplib::Headers headers() const {
        httplib::Headers all;
        if (!token_.empty()) {
            all.emplace("Authorization", "Bearer " + token_);
        }
        return all;
    }

    static HttpAnswer answer(const httplib::Result& result) {
        HttpAnswer answer;
        if (!result) {
            // No answer at all: the text says what the client met instead.
            answer.text = httplib::to_string(result.error());
            return answer;
        }
        answer.status = result->status;
        answer.text = result->body;
        answer.replayed = result->get_header_value("Idempotent-Replayed") == "true";
        answer.body = nlohmann::json::parse(result->body, nullptr, false);
        return answer;
    }

    httplib::Client http_;
    std::string token_;
};

// The administrator's login in a request body, with more fields.
inline nlohmann::json adminBody(nlohmann::json more = nlohmann::json::object()) {
    more["cashier"] = kAdministrator.number;
    more["password"] = kAdministrator.password;
    return more;
}

// A receipt of n items in the JSON of fr_host receipt, paid in cash.
inline nlohmann::json receiptJson(int items = 1) {
    nlohmann::json lines = nlohmann::json::array();
    for (int i = 0; i < items; ++i) {
        lines.push_back({{"name", "Item " + std::to_string(i + 1)},
                         {"price", std::to_string(10 + i) + ".50"},
                         {"quantity", 1},
                         {"section", 1 + i % 4},
                         {"taxRate", kVat20}});
    }
    return {{"operation", "sale"}, {"items", lines}, {"payments", {{"cash", "100000.00"}}}};
}

// A simulated shop register, with a serial number, registered and its
// shift open, and the HTTP service on its line. The test talks to the
// register through the service only: the register's line is the service's.
class ServedRegister {
  public:
    enum class Service { InProcess, None };

    explicit ServedRegister(frhost::serve::ServeOptions options = {}, bool openShift = true,
                            Service service = Service::InProcess) {
        frhost::HostClient& client = reg_.client();
        Bytes serial{kAdministrator.number};
        le::append32(serial, kAdministrator.password);
        const std::string digits = "0012345678";
        serial.insert(serial.end(), digits.begin(), digits.end());
        const frhost::CallResult set = client.call(CommandCode::kSetSerialNumber, 0, serial);
        EXPECT_TRUE(set.ok() && set.answer.status == StatusCode::kOk) << set.message;
        client.setTimeoutMs(0);
        frhost::DocumentRunner runner(client);
        EXPECT_TRUE(runner.registration(kAdministrator, shopRegistration()).ok());
        if (openShift) {
            EXPECT_TRUE(runner.plain(DocumentType::ShiftOpen, kAdministrator).ok());
        }
        client.close();
        if (service == Service::InProcess) {
            startService(std::move(options));
        }
    }

    // As a killed service leaves its keys file: closed, and free to open.
    void stopService() { service_.reset(); }

    void startService(frhost::serve::ServeOptions options) {
        service_.reset();
        options.port = reg_.board().hostPort();
        if (options.listen.empty()) {
            options.listen = "127.0.0.1:0";
        }
        std::string error;
        service_ = frhost::serve::HttpService::start(options, log_, error);
        ASSERT_NE(service_, nullptr) << error;
    }

    ~ServedRegister() { service_.reset(); }

    ServiceClient client(const std::string& token = "") const {
        return ServiceClient(service_->port(), token);
    }
    int port() const { return service_->port(); }
    SimRegister& reg() { return reg_; }
    frhost::serve::HttpService& service() { return *service_; }

    // The register's last document number, as the service reads it.
    std::int64_t lastDocumentNumber() {
        const HttpAnswer status = client().get("/api/status");
        EXPECT_EQ(status.status, 200) << status.text;
        return status.body.value("lastDocumentNumber", std::int64_t{-1});
    }

    // Asks for the status until the service answers 200 (the register is
    // back), for at most timeoutMs.
    bool waitUntilAnswering(int timeoutMs = 30000) {
        for (int waited = 0; waited < timeoutMs; waited += 200) {
            if (client().get("/api/status").status == 200) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Power on after a cut. The test's own client stays off the line: it
    // would compete with the service's recovery checks for the answers. Ask
    // the service (waitUntilAnswering) when the register is back.
    bool powerOn() { return reg_.powerOnForAnotherHost(); }

    // What the service logged, once it has stopped (it logs from its own
    // threads).
    std::string logAfterStop() {
        service_.reset();
        return log_.str();
    }

  private:
    SimRegister reg_;
    std::ostringstream log_;
    std::unique_ptr<frhost::serve::HttpService> service_;
};

}  // namespace testing_support
