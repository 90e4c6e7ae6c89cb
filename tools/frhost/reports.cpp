/*
 * Turns report, copy and control-tape requests into register calls, from typed arguments or from
 * command-line words. Each print function builds a request that starts with the cashier's login
 * and sends it through HostClient::call. parseReportCommand checks the words first and leaves a
 * closure in ReportCommand::run, so nothing is sent until the caller runs it with a client and a
 * login. controlTapeHint uses lastReceiptPrinted to read from a failed tape's answer where to go
 * on.
 */
#include "tools/frhost/reports.h"

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "tools/frhost/answers.h"

#include <cerrno>
#include <cstdlib>

namespace frhost {
namespace {

// The number takes byte 0 and the password bytes 1 to 4. Parameters are appended after these five
// bytes, so a different length here would shift every later field.
Bytes loginBytes(const CashierLogin& login) {
    Bytes out(5);
    out[0] = login.number;
    le::put32(out.data() + 1, login.password);
    return out;
}

// Login, one kind byte, then the parameters as given: 6 bytes for a plain report, 14 for a period
// with two 4-byte moments, 10 for a shift range with two 2-byte numbers. The caller must pass
// parameters that fit the kind.
Bytes reportRequest(const CashierLogin& login, ReportKind kind, const Bytes& parameters = {}) {
    Bytes out = loginBytes(login);
    out.push_back(static_cast<std::uint8_t>(kind));
    out.insert(out.end(), parameters.begin(), parameters.end());
    return out;
}

Bytes u32Bytes(std::uint32_t value) {
    Bytes out(4);
    le::put32(out.data(), value);
    return out;
}

// With max 0xFFFF, "65535" gives a number, while "65536", "12a" and "abc" give nothing. Max must
// not exceed 0xFFFFFFFF, or the cast at the end would drop high bits.
std::optional<std::uint32_t> numberOf(const std::string& text, unsigned long long max) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtoull reports overflow through errno and leaves it alone on success, so an earlier error
    // would make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > max) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

constexpr const char* kReportUsage =
    "report takes x, x-sections, registration or archive; period FROM TO with local times as "
    "\"YYYY-MM-DD HH:MM:SS\"; or shifts FIRST LAST with shift numbers from 1 to 65535\n";

}  // namespace

std::optional<ReportKind> parseReportKind(const std::string& word) {
    if (word == "x")
        return ReportKind::X;
    if (word == "x-sections")
        return ReportKind::XWithSections;
    if (word == "registration")
        return ReportKind::SinceRegistration;
    if (word == "archive")
        return ReportKind::Archive;
    if (word == "period")
        return ReportKind::Period;
    if (word == "shifts")
        return ReportKind::ShiftRange;
    return std::nullopt;
}

CallResult printReport(HostClient& client, const CashierLogin& login, ReportKind kind) {
    return client.call(CommandCode::kPrintReport, 0, reportRequest(login, kind));
}

CallResult printPeriodReport(HostClient& client, const CashierLogin& login, std::uint32_t from,
                             std::uint32_t to) {
    Bytes bounds = u32Bytes(from);
    const Bytes last = u32Bytes(to);
    bounds.insert(bounds.end(), last.begin(), last.end());
    return client.call(CommandCode::kPrintReport, 0,
                       reportRequest(login, ReportKind::Period, bounds));
}

CallResult printShiftRangeReport(HostClient& client, const CashierLogin& login, std::uint16_t first,
                                 std::uint16_t last) {
    Bytes bounds(4);
    le::put16(bounds.data(), first);
    le::put16(bounds.data() + 2, last);
    return client.call(CommandCode::kPrintReport, 0,
                       reportRequest(login, ReportKind::ShiftRange, bounds));
}

CallResult printDocumentCopy(HostClient& client, const CashierLogin& login, std::uint32_t number) {
    Bytes request = loginBytes(login);
    const Bytes value = u32Bytes(number);
    request.insert(request.end(), value.begin(), value.end());
    return client.call(CommandCode::kPrintDocumentCopy, 0, request);
}

CallResult printControlTape(HostClient& client, const CashierLogin& login,
                            std::optional<std::uint32_t> from) {
    Bytes request = loginBytes(login);
    // Without from the request is the 5 login bytes alone; a 0 is not sent in its place.
    if (from) {
        const Bytes value = u32Bytes(*from);
        request.insert(request.end(), value.begin(), value.end());
    }
    return client.call(CommandCode::kPrintControlTape, 0, request);
}

std::optional<std::uint32_t> lastReceiptPrinted(const Answer& answer) {
    // Only a refused tape with exactly four data bytes carries the number; the size test also
    // keeps get32 inside the buffer.
    if (answer.status == StatusCode::kOk || answer.data.size() != 4) {
        return std::nullopt;
    }
    return le::get32(answer.data.data());
}

// An answer with 41 names document 41 and suggests control-tape 42; one with 0 says that no
// receipt was printed completely and suggests control-tape 1.
std::string controlTapeHint(const Answer& answer) {
    const std::optional<std::uint32_t> last = lastReceiptPrinted(answer);
    if (!last) {
        return {};
    }
    const std::string done =
        *last == 0 ? "no receipt was printed completely"
                   : "the last receipt printed completely is document " + std::to_string(*last);
    return "control tape stopped: " + done + "; change the paper and repeat with control-tape " +
           std::to_string(*last + 1) + "\n";
}

bool isReportCommand(const std::string& command) {
    return command == "report" || command == "copy" || command == "control-tape";
}

std::optional<ReportCommand> parseReportCommand(const std::string& command,
                                                const std::vector<std::string>& positional,
                                                std::ostream& err) {
    ReportCommand parsed;
    if (command == "copy") {
        const std::optional<std::uint32_t> number =
            positional.size() == 1 ? numberOf(positional[0], 0xFFFFFFFFull) : std::nullopt;
        if (!number || *number == 0) {
            err << "fr_host: copy takes the NUMBER of a stored document\n";
            return std::nullopt;
        }
        // run is called after this function has returned, so the number is captured by value.
        parsed.run = [n = *number](HostClient& client, const CashierLogin& login) {
            return printDocumentCopy(client, login, n);
        };
        return parsed;
    }
    if (command == "control-tape") {
        std::optional<std::uint32_t> from;
        // from is assigned inside the condition, and only when there is one word. No word leaves
        // it empty for the whole shift; a word that is not a number is refused, not taken as
        // absent.
        if (positional.size() > 1 ||
            (positional.size() == 1 && !(from = numberOf(positional[0], 0xFFFFFFFFull)))) {
            err << "fr_host: control-tape takes nothing, or the document NUMBER to go on from\n";
            return std::nullopt;
        }
        parsed.controlTape = true;
        parsed.run = [from](HostClient& client, const CashierLogin& login) {
            return printControlTape(client, login, from);
        };
        return parsed;
    }
    const std::optional<ReportKind> kind =
        positional.empty() ? std::nullopt : parseReportKind(positional[0]);
    if (!kind) {
        err << "fr_host: " << kReportUsage;
        return std::nullopt;
    }
    // The count includes the kind word. An exact match makes positional[1] and positional[2] valid
    // below and refuses "x 5" instead of ignoring the 5.
    const std::size_t wanted =
        *kind == ReportKind::Period || *kind == ReportKind::ShiftRange ? 3 : 1;
    if (positional.size() != wanted) {
        err << "fr_host: " << kReportUsage;
        return std::nullopt;
    }
    if (*kind == ReportKind::Period) {
        const std::optional<std::uint32_t> from = parseClockText(positional[1]);
        const std::optional<std::uint32_t> to = parseClockText(positional[2]);
        if (!from || !to) {
            err << "fr_host: " << kReportUsage;
            return std::nullopt;
        }
        parsed.run = [f = *from, t = *to](HostClient& client, const CashierLogin& login) {
            return printPeriodReport(client, login, f, t);
        };
        return parsed;
    }
    if (*kind == ReportKind::ShiftRange) {
        const std::optional<std::uint32_t> first = numberOf(positional[1], 0xFFFF);
        const std::optional<std::uint32_t> last = numberOf(positional[2], 0xFFFF);
        // numberOf lets 0 through, so the lower limit is tested here; its 0xFFFF maximum makes the
        // casts to 16 bits lossless.
        if (!first || !last || *first == 0 || *last == 0) {
            err << "fr_host: " << kReportUsage;
            return std::nullopt;
        }
        parsed.run = [f = static_cast<std::uint16_t>(*first),
                      l = static_cast<std::uint16_t>(*last)](HostClient& client,
                                                             const CashierLogin& login) {
            return printShiftRangeReport(client, login, f, l);
        };
        return parsed;
    }
    parsed.run = [k = *kind](HostClient& client, const CashierLogin& login) {
        return printReport(client, login, k);
    };
    return parsed;
}

}  // namespace frhost
