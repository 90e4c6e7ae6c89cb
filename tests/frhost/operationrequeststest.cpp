// The configuration requests as the command line and the service read them:
// one rule for each value, so that both take and refuse the same texts, in
// the same words.

#include "tools/frhost/cli.h"
#include "tools/frhost/operations/requests.h"
#include "tools/frhost/serve/endpoints.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

const frhost::serve::Endpoint& endpoint(const std::string& path) {
    for (const frhost::serve::Endpoint& each : frhost::serve::endpoints()) {
        if (each.path == path)
            return each;
    }
    // A mistyped path thus fails the test with its name, since GoogleTest reports an exception as
    // a failure.
    throw std::runtime_error("no endpoint " + path);
}

// What the service answers a body before anything is sent: "" when it
// takes it.
std::string serviceRefusal(const std::string& path, json body) {
    // A valid login is added so that the value under test is the only reason to refuse. The body
    // is taken by value, so the caller's table stays unchanged.
    body["cashier"] = 1;
    body["password"] = 0;
    std::string error;
    // Preparing only checks the body and builds the job. The job is never run here, so no register
    // is needed.
    const frhost::serve::Job job = endpoint(path).prepare(body, error);
    // Exactly one of the two is set: a job with no error, or an error with an empty job.
    EXPECT_EQ(static_cast<bool>(job), error.empty()) << error;
    return error;
}

// The command line's usage error for the same value; nothing is sent, so
// no port is opened.
std::string commandLineRefusal(std::vector<std::string> args) {
    // The program name and port go in front and the login behind, giving fr_host --port
    // /nonexistent/tty set-clock ... --cashier 1 --password 0.
    args.insert(args.begin(), {"fr_host", "--port", "/nonexistent/tty"});
    for (const char* login : {"--cashier", "1", "--password", "0"})
        args.emplace_back(login);
    // These pointers borrow the strings' buffers, so args must be complete before this loop and
    // stay unchanged until runCli returns.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(frhost::runCli(static_cast<int>(argv.size()), argv.data(), out, err),
              frhost::kExitUsage);
    return err.str();
}

TEST(ConfigurationRequests, TheServiceAndTheCommandLineRefuseAValueInTheSameWords) {
    // Each row gives one bad value in both forms, without login or port, which the helpers add.
    // "number" is the record to write, not the cashier who logs in.
    const struct {
        const char* path;
        json body;
        std::vector<std::string> command;
        std::string words;
    } cases[] = {
        {"/api/cashier/write",
         {{"number", 1}, {"rights", "sales,bogus"}},
         {"set-cashier", "1", "--rights", "sales,bogus"},
         frhost::kRightsForm},
        {"/api/cashier/write",
         {{"number", 1}, {"name", std::string(256, 'x')}},
         {"set-cashier", "1", "--name", std::string(256, 'x')},
         "the name is longer than the record's 255 characters"},
        {"/api/section/write",
         {{"number", 1}, {"name", "\xF0\x9F\x98\x80"}},
         {"set-section", "1", "--name", "\xF0\x9F\x98\x80"},
         "the name has characters that code page 866 cannot hold"},
        {"/api/clock/set",
         {{"time", "2026-02-30 10:00:00"}},
         {"set-clock", "2026-02-30 10:00:00"},
         frhost::kClockSettingForm},
        {"/api/settings/write",
         {{"rounding", "256"}},
         {"set-settings", "--rounding", "256"},
         frhost::kRoundingForm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A substring search, because either side may put its own text around the shared words.
        EXPECT_NE(serviceRefusal(c.path, c.body).find(c.words), std::string::npos);
        EXPECT_NE(commandLineRefusal(c.command).find(c.words), std::string::npos);
    }
}

TEST(ConfigurationRequests, EachValueIsReadByOneRule) {
    EXPECT_EQ(frhost::roundingModeFrom("half-up"), 0);
    EXPECT_EQ(frhost::roundingModeFrom("half-to-even"), 1);
    // A mode may also be given as a number, here in hexadecimal.
    EXPECT_EQ(frhost::roundingModeFrom("0x02"), 2);
    EXPECT_FALSE(frhost::roundingModeFrom("256"));
    EXPECT_FALSE(frhost::roundingModeFrom("half"));

    // Zero is a valid result here, as it is for "half-up", so test whether there is a value, not
    // whether it is nonzero.
    EXPECT_EQ(frhost::discountKindFrom("amount"), 0u);
    EXPECT_TRUE(frhost::discountKindFrom("percent"));
    EXPECT_TRUE(frhost::discountKindFrom("none"));
    EXPECT_FALSE(frhost::discountKindFrom("gift"));

    // "now" is this computer's clock, inside the register's 32 bits.
    EXPECT_TRUE(frhost::clockSettingFrom("now"));
    // Past January 19, 2038, where a signed 32-bit count of seconds from 1970 ends. The unsigned
    // count runs to February 7, 2106, so the next date is refused.
    EXPECT_TRUE(frhost::clockSettingFrom("2038-01-20 00:00:00"));
    EXPECT_FALSE(frhost::clockSettingFrom("2106-02-08 00:00:00"));

    std::string problem;
    // The limit counts code page 866 bytes, one for each letter. The same five letters take ten
    // bytes in UTF-8 and still fit in 5.
    EXPECT_EQ(frhost::recordName("Касса", 5, problem), std::string("\x8A\xA0\xE1\xE1\xA0"));
    EXPECT_FALSE(frhost::recordName("Касса", 4, problem));
    EXPECT_EQ(problem, "the name is longer than the record's 4 characters");
}

}  // namespace
