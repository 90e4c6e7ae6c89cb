#include "tools/frhost/serve/endpoints.h"

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/section.h"
#include "state/frsettings.h"
#include "state/printersettings.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/counterblocks.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/jsonreader.h"
#include "tools/frhost/reports.h"
#include "tools/frhost/serve/callreplies.h"
#include "tools/frhost/serve/registerline.h"

#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace frhost::serve {
namespace {

using nlohmann::json;

Reply notAnswering() {
    return Reply{http::kUnavailable, json{{"error", "the register is not answering"},
                                          {"detail", "nothing of the request was sent"}}};
}

std::optional<Fields> nothingToShow(const Bytes& data) {
    return data.empty() ? std::optional<Fields>(Fields{}) : std::nullopt;
}

// Jobs of one call and its decoded answer.
Job callJob(std::function<CallResult(HostClient&)> call, Decoder decode) {
    return [call = std::move(call), decode = std::move(decode)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        ReplyBuilder builder(line);
        builder.add(call(line.client()), decode);
        return builder.reply();
    };
}

Job documentJob(std::function<DocumentOutcome(DocumentRunner&)> run, Decoder decode) {
    return [run = std::move(run), decode = std::move(decode)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        DocumentRunner runner(line.client());
        return outcomeReply(line, run(runner), decode);
    };
}

Decoder closeDecoder(DocumentType kind) {
    return [kind](const Bytes& data) { return decodeCloseAnswer(kind, data); };
}

// The login every command made in a cashier's name carries; the password
// is never logged or echoed.
bool readLogin(ObjectReader& reader, CashierLogin& login) {
    return reader.whole("cashier", true, Cashier::kFirstNumber, Cashier::kLastNumber,
                        login.number) &&
           reader.whole("password", true, 0, 0xFFFFFFFFull, login.password);
}

struct BeginRequest {
    CashierLogin login;
    std::string operatorName;
};

bool readBegin(ObjectReader& reader, BeginRequest& begin) {
    return readLogin(reader, begin.login) &&
           reader.text("operator", false, 0, kMaxOperatorNameBytes, begin.operatorName);
}

// Refuses a body that is not an object or has a field the endpoint does
// not know, so that a misspelt field is not silently left out.
bool knownFields(const json& body, const std::vector<const char*>& known, std::string& error) {
    if (!body.is_object()) {
        error = "the body must be a JSON object";
        return false;
    }
    for (const auto& [key, value] : body.items()) {
        bool found = false;
        for (const char* name : known) {
            found = found || key == name;
        }
        if (!found) {
            error = key + ": unknown field";
            return false;
        }
    }
    return true;
}

std::vector<const char*> loginFields(std::initializer_list<const char*> own, bool begin = false) {
    std::vector<const char*> known{"cashier", "password"};
    if (begin) {
        known.push_back("operator");
    }
    known.insert(known.end(), own.begin(), own.end());
    return known;
}

// ------------------------------------------------------------ reads

Endpoint simpleRead(const char* path, const char* summary, std::uint8_t code,
                    std::optional<Fields> (*decode)(const Bytes&)) {
    return Endpoint{"GET", path, summary, [code, decode](const json&, std::string&) {
                        return callJob([code](HostClient& c) { return c.call(code); }, decode);
                    }};
}

Job registrationTags() {
    return [](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        static constexpr std::uint16_t kTags[] = {11037, 11018, 11048, 11187, 11009, 11012,
                                                  11041, 13105, 13106, 13107, 13108, 13109};
        ReplyBuilder builder(line);
        for (std::uint16_t number : kTags) {
            Bytes data;
            le::append16(data, number);
            if (!builder.add(line.client().call(CommandCode::kRegistrationTag, 0, data),
                             decodeRegistrationTag, "tags[]")) {
                break;
            }
        }
        return builder.reply();
    };
}

Job counters(const std::string& which) {
    return [which](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        const bool all = which.empty();
        ReplyBuilder builder(line);
        HostClient& client = line.client();
        for (const CounterBlockKind& kind : counterBlockKinds()) {
            if (!all && which != kind.name) {
                continue;
            }
            // Each block under its name when all four are read, as fr_host's
            // prefixes name them.
            const Decoder decode = [&kind](const Bytes& d) { return kind.decode(d, ""); };
            if (!builder.add((client.*kind.read)(), decode, all ? kind.name : "")) {
                break;
            }
        }
        return builder.reply();
    };
}

// ------------------------------------------------------------ documents

Endpoint plainDocument(const char* path, const char* summary, DocumentType kind) {
    return Endpoint{
        "POST", path, summary, [kind](const json& body, std::string& error) -> Job {
            ObjectReader reader(body, "", error);
            BeginRequest begin;
            if (!knownFields(body, loginFields({}, true), error) || !readBegin(reader, begin)) {
                return {};
            }
            return documentJob(
                [kind, begin](DocumentRunner& runner) {
                    return runner.plain(kind, begin.login, begin.operatorName);
                },
                closeDecoder(kind));
        }};
}

Endpoint cashDocument(const char* path, const char* summary, DocumentType kind) {
    return Endpoint{"POST", path, summary, [kind](const json& body, std::string& error) -> Job {
                        ObjectReader reader(body, "", error);
                        BeginRequest begin;
                        std::int64_t kopecks = 0;
                        if (!knownFields(body, loginFields({"amount"}, true), error) ||
                            !readBegin(reader, begin) || !reader.amount("amount", true, kopecks)) {
                            return {};
                        }
                        return documentJob(
                            [kind, begin, kopecks](DocumentRunner& runner) {
                                return kind == DocumentType::CashIn
                                           ? runner.cashIn(begin.login, kopecks, begin.operatorName)
                                           : runner.cashOut(begin.login, kopecks,
                                                            begin.operatorName);
                            },
                            closeDecoder(kind));
                    }};
}

Job receipt(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    BeginRequest begin;
    if (!knownFields(body, loginFields({"receipt"}, true), error) || !readBegin(reader, begin)) {
        return {};
    }
    const json* document = reader.field("receipt");
    if (!document) {
        reader.missing("receipt");
        return {};
    }
    std::optional<Receipt> parsed = readReceiptJson(*document, "receipt", error);
    if (!parsed) {
        return {};
    }
    return documentJob(
        [begin, sold = std::move(*parsed)](DocumentRunner& runner) {
            return runner.receipt(begin.login, sold, begin.operatorName);
        },
        closeDecoder(DocumentType::Receipt));
}

std::optional<std::pair<BeginRequest, Registration>> registrationRequest(const json& body,
                                                                         std::string& error) {
    ObjectReader reader(body, "", error);
    BeginRequest begin;
    if (!knownFields(body, loginFields({"registration"}, true), error) ||
        !readBegin(reader, begin)) {
        return std::nullopt;
    }
    const json* document = reader.field("registration");
    if (!document) {
        reader.missing("registration");
        return std::nullopt;
    }
    std::optional<Registration> parsed = readRegistrationJson(*document, "registration", error);
    if (!parsed) {
        return std::nullopt;
    }
    return std::make_pair(begin, std::move(*parsed));
}

Job registration(const json& body, std::string& error) {
    auto request = registrationRequest(body, error);
    if (!request) {
        return {};
    }
    return documentJob(
        [request = std::move(*request)](DocumentRunner& runner) {
            return runner.registration(request.first.login, request.second,
                                       request.first.operatorName);
        },
        closeDecoder(DocumentType::Registration));
}

Job preview(const json& body, std::string& error) {
    auto request = registrationRequest(body, error);
    if (!request) {
        return {};
    }
    return [request = std::move(*request)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        DocumentRunner runner(line.client());
        const DocumentOutcome previewed = runner.previewRegistration(
            request.first.login, request.second, request.first.operatorName);
        if (previewed.ok() && !previewed.cancelled()) {
            // Printed, but the cancel did not go through: the registration
            // is still open.
            line.noteDocumentMayBeOpen();
        }
        const bool cancelled = previewed.cancelled();
        return outcomeReply(line, previewed, [cancelled](const Bytes&) {
            return std::optional<Fields>(
                Fields{Field::flag("previewed", true), Field::flag("cancelled", cancelled)});
        });
    };
}

// ------------------------------------------------------------ reports

Job report(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string kindWord;
    if (!knownFields(body, loginFields({"kind", "from", "to", "first", "last"}), error) ||
        !readLogin(reader, login) || !reader.word("kind", true, kindWord)) {
        return {};
    }
    const std::optional<ReportKind> kind = parseReportKind(kindWord);
    if (!kind) {
        reader.fail("kind", "must be x, x-sections, registration, archive, period or shifts");
        return {};
    }
    const bool period = *kind == ReportKind::Period;
    const bool shifts = *kind == ReportKind::ShiftRange;
    for (const char* key : {"from", "to"}) {
        if (!period && reader.field(key)) {
            reader.fail(key, "belongs to the period report only");
            return {};
        }
    }
    for (const char* key : {"first", "last"}) {
        if (!shifts && reader.field(key)) {
            reader.fail(key, "belongs to the shifts report only");
            return {};
        }
    }
    if (period) {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        for (auto [key, out] : {std::pair<const char*, std::uint32_t*>{"from", &from},
                                std::pair<const char*, std::uint32_t*>{"to", &to}}) {
            std::string text;
            if (!reader.word(key, true, text)) {
                return {};
            }
            const std::optional<std::uint32_t> seconds = parseClockText(text);
            if (!seconds) {
                reader.fail(key, "must be a local time as \"YYYY-MM-DD HH:MM:SS\"");
                return {};
            }
            *out = *seconds;
        }
        return callJob(
            [login, from, to](HostClient& c) { return printPeriodReport(c, login, from, to); },
            nothingToShow);
    }
    if (shifts) {
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        if (!reader.whole("first", true, 1, 0xFFFF, first) ||
            !reader.whole("last", true, 1, 0xFFFF, last)) {
            return {};
        }
        return callJob([login, first, last](
                           HostClient& c) { return printShiftRangeReport(c, login, first, last); },
                       nothingToShow);
    }
    const ReportKind plain = *kind;
    return callJob([login, plain](HostClient& c) { return printReport(c, login, plain); },
                   nothingToShow);
}

Job copy(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint32_t number = 0;
    if (!knownFields(body, loginFields({"number"}), error) || !readLogin(reader, login) ||
        !reader.whole("number", true, 1, 0xFFFFFFFFull, number)) {
        return {};
    }
    return callJob([login, number](HostClient& c) { return printDocumentCopy(c, login, number); },
                   nothingToShow);
}

Job controlTape(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::optional<std::uint32_t> from;
    std::uint32_t number = 0;
    if (!knownFields(body, loginFields({"from"}), error) || !readLogin(reader, login) ||
        !reader.whole("from", false, 1, 0xFFFFFFFFull, number)) {
        return {};
    }
    if (reader.field("from")) {
        from = number;
    }
    return [login, from](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        const CallResult result = printControlTape(line.client(), login, from);
        ReplyBuilder builder(line);
        builder.add(result, nothingToShow);
        Reply reply = builder.reply();
        // After a paper change the operator goes on from the receipt after
        // the last one printed.
        if (result.ok()) {
            if (const std::optional<std::uint32_t> last = lastReceiptPrinted(result.answer)) {
                reply.body["lastReceiptPrinted"] = *last;
            }
        }
        return reply;
    };
}

// ------------------------------------------------------------ configuration

Endpoint readRecord(const char* path, const char* summary, TableKind kind,
                    std::optional<Fields> (*decode)(const Bytes&)) {
    return Endpoint{
        "POST", path, summary, [kind, decode](const json& body, std::string& error) -> Job {
            ObjectReader reader(body, "", error);
            CashierLogin login;
            std::uint8_t number = 0;
            if (!knownFields(body, loginFields({"number"}), error) || !readLogin(reader, login) ||
                !reader.small("number", true, 1, 20, number)) {
                return {};
            }
            return callJob([login, kind, number](
                               HostClient& c) { return c.readTableRecord(login, kind, number); },
                           decode);
        }};
}

// Reads a record before it is changed, so that the fields the request does
// not name keep their stored values; then writes it.
template <typename Record>
Job readChangeWrite(
    CashierLogin login, TableKind kind, std::uint8_t number,
    bool (*fromImage)(const Bytes&, Record&), std::function<void(Record&)> change,
    std::function<CallResult(HostClient&, const CashierLogin&, const Record&)> write,
    std::optional<Fields> (*decode)(const Bytes&)) {
    return [=](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        ReplyBuilder builder(line);
        Bytes image;
        if (!builder.add(line.client().readTableRecord(login, kind, number),
                         [&image](const Bytes& data) {
                             image = data;
                             return std::optional<Fields>(Fields{});
                         })) {
            return builder.reply();
        }
        Record record;
        if (!fromImage(image, record)) {
            return errorReply(http::kBadGateway, "the stored record is of unexpected shape");
        }
        change(record);
        ReplyBuilder written(line);
        written.add(write(line.client(), login, record), decode);
        return written.reply();
    };
}

Job writeCashier(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint8_t number = 0;
    std::optional<std::string> name;
    std::optional<std::uint32_t> password;
    std::optional<std::uint16_t> rights;
    std::string text;
    std::uint32_t newPassword = 0;
    if (!knownFields(body, loginFields({"number", "name", "newPassword", "rights"}), error) ||
        !readLogin(reader, login) || !reader.small("number", true, 1, 20, number) ||
        !reader.text("name", false, 0, Cashier::kMaxNameBytes, text) ||
        !reader.whole("newPassword", false, 0, 0xFFFFFFFFull, newPassword)) {
        return {};
    }
    if (reader.field("name")) {
        name = text;
    }
    if (reader.field("newPassword")) {
        password = newPassword;
    }
    if (reader.field("rights")) {
        std::string words;
        if (!reader.word("rights", true, words) || !(rights = parseRights(words))) {
            reader.fail("rights", "must be text: a number, or names of rights separated by commas");
            return {};
        }
    }
    return readChangeWrite<Cashier>(
        login, TableKind::Cashiers, number, cashierFromImage,
        [name, password, rights](Cashier& cashier) {
            if (name)
                cashier.name = *name;
            if (password)
                cashier.password = *password;
            if (rights)
                cashier.rights = *rights;
        },
        [](HostClient& c, const CashierLogin& l, const Cashier& r) { return c.writeCashier(l, r); },
        decodeCashier);
}

Job writeSection(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint8_t number = 0;
    std::string name;
    if (!knownFields(body, loginFields({"number", "name"}), error) || !readLogin(reader, login) ||
        !reader.small("number", true, 1, 20, number) ||
        !reader.text("name", true, 0, Section::kMaxNameBytes, name)) {
        return {};
    }
    return callJob([login, number,
                    name](HostClient& c) { return c.writeSection(login, Section(number, name)); },
                   decodeSection);
}

Job writeDiscount(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint8_t number = 0;
    std::string kindWord;
    std::string text;
    std::int64_t amount = 0;
    if (!knownFields(body, loginFields({"number", "kind", "value", "name"}), error) ||
        !readLogin(reader, login) || !reader.small("number", true, 1, 20, number) ||
        !reader.word("kind", false, kindWord) || !reader.amount("value", false, amount) ||
        !reader.text("name", false, 0, Discount::kMaxNameBytes, text)) {
        return {};
    }
    std::optional<std::uint32_t> kind;
    if (reader.field("kind")) {
        if (kindWord == "amount")
            kind = Discount::kFixedAmount;
        else if (kindWord == "percent")
            kind = Discount::kPercentage;
        else if (kindWord == "none")
            kind = Discount::kNotSet;
        else {
            reader.fail("kind", "must be amount, percent or none");
            return {};
        }
    }
    const std::optional<std::int64_t> value =
        reader.field("value") ? std::optional<std::int64_t>(amount) : std::nullopt;
    const std::optional<std::string> name =
        reader.field("name") ? std::optional<std::string>(text) : std::nullopt;
    return readChangeWrite<Discount>(
        login, TableKind::Discounts, number, discountFromImage,
        [kind, value, name](Discount& discount) {
            if (kind)
                discount.kind = *kind;
            if (value)
                discount.value = *value;
            if (name)
                discount.name = *name;
        },
        [](HostClient& c, const CashierLogin& l, const Discount& r) {
            return c.writeDiscount(l, r);
        },
        decodeDiscount);
}

Job setClock(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string text;
    if (!knownFields(body, loginFields({"time"}), error) || !readLogin(reader, login) ||
        !reader.word("time", true, text)) {
        return {};
    }
    std::optional<std::uint32_t> seconds;
    if (text == "now") {
        const std::time_t now = std::time(nullptr);
        if (now >= 0 && now <= 0x7FFFFFFF)
            seconds = static_cast<std::uint32_t>(now);
    } else {
        seconds = parseClockText(text);
    }
    if (!seconds) {
        reader.fail("time",
                    "must be a local time as \"YYYY-MM-DD HH:MM:SS\" before 2038-01-19, or now");
        return {};
    }
    const std::uint32_t at = *seconds;
    return callJob([login, at](HostClient& c) { return c.setClock(login, at); }, decodeClock);
}

// The register's settings, one read per setting.
Reply readSettings(RegisterLine& line, const CashierLogin& login, bool printer,
                   ReplyBuilder& builder) {
    HostClient& client = line.client();
    if (!printer) {
        builder.add(client.readSetting(login, FrSettings::kRoundingModeSetting),
                    decodeRoundingMode);
    } else if (builder.add(client.readPrinterSetting(login, PrinterSettings::kPaperWidthSetting),
                           decodePaperWidth)) {
        builder.add(client.readPrinterSetting(login, PrinterSettings::kPrinterFlagsSetting),
                    decodePrinterFlags);
    }
    return builder.reply();
}

Endpoint settingsRead(const char* path, const char* summary, bool printer) {
    return Endpoint{
        "POST", path, summary, [printer](const json& body, std::string& error) -> Job {
            ObjectReader reader(body, "", error);
            CashierLogin login;
            if (!knownFields(body, loginFields({}), error) || !readLogin(reader, login)) {
                return {};
            }
            return [login, printer](RegisterLine& line) {
                if (!line.ready()) {
                    return notAnswering();
                }
                ReplyBuilder builder(line);
                return readSettings(line, login, printer, builder);
            };
        }};
}

Job writeSettings(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string rounding;
    if (!knownFields(body, loginFields({"rounding"}), error) || !readLogin(reader, login) ||
        !reader.word("rounding", true, rounding)) {
        return {};
    }
    std::uint8_t mode = 0;
    if (rounding == "half-up") {
        mode = FrSettings::kRoundHalfUp;
    } else if (rounding == "half-to-even") {
        mode = FrSettings::kRoundHalfToEven;
    } else {
        reader.fail("rounding", "must be half-up or half-to-even");
        return {};
    }
    return [login, mode](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        ReplyBuilder builder(line);
        if (!builder.add(
                line.client().writeSetting(login, FrSettings::kRoundingModeSetting, Bytes{mode}),
                nothingToShow)) {
            return builder.reply();
        }
        return readSettings(line, login, false, builder);
    };
}

Job writePrinterSettings(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint8_t width = 0;
    std::uint32_t flags = 0;
    if (!knownFields(body, loginFields({"paperWidth", "flags"}), error) ||
        !readLogin(reader, login) || !reader.whole("paperWidth", false, 1, 0xFF, width) ||
        !reader.whole("flags", false, 0, 0xFFFFFFFFull, flags)) {
        return {};
    }
    const bool haveWidth = reader.field("paperWidth") != nullptr;
    const bool haveFlags = reader.field("flags") != nullptr;
    if (!haveWidth && !haveFlags) {
        reader.fail("paperWidth", "or flags is required");
        return {};
    }
    return [=](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering();
        }
        ReplyBuilder builder(line);
        HostClient& client = line.client();
        if (haveWidth && !builder.add(client.writePrinterSetting(
                                          login, PrinterSettings::kPaperWidthSetting, Bytes{width}),
                                      nothingToShow)) {
            return builder.reply();
        }
        if (haveFlags) {
            Bytes value;
            le::append32(value, flags);
            if (!builder.add(
                    client.writePrinterSetting(login, PrinterSettings::kPrinterFlagsSetting, value),
                    nothingToShow)) {
                return builder.reply();
            }
        }
        return readSettings(line, login, true, builder);
    };
}

Endpoint post(const char* path, const char* summary, Job (*prepare)(const json&, std::string&)) {
    return Endpoint{"POST", path, summary, prepare};
}

Endpoint get(const char* path, const char* summary, std::function<Job()> make) {
    return Endpoint{"GET", path, summary,
                    [make = std::move(make)](const json&, std::string&) { return make(); }};
}

std::vector<Endpoint> makeEndpoints() {
    std::vector<Endpoint> all = {
        simpleRead("/api/status", "register status with its flags (0x30)",
                   CommandCode::kRegisterStatus, decodeRegisterStatus),
        simpleRead("/api/shift", "shift status and cash in the drawer (0x10)",
                   CommandCode::kShiftStatus, decodeShiftStatus),
        simpleRead("/api/model", "model data: model code, serial number, name (0x31)",
                   CommandCode::kModelData, decodeModelData),
        simpleRead("/api/version", "firmware version (0x33)", CommandCode::kVersion, decodeVersion),
        get("/api/registration", "every registration tag the register holds (0x44)",
            registrationTags),
        post("/api/registration", "registration or re-registration (8, tags, 9)", registration),
        post("/api/registration/preview",
             "print the registration as it would be (8, tags, 32), then cancel it (6)", preview),
        plainDocument("/api/shift/open", "shift open (17, 18)", DocumentType::ShiftOpen),
        plainDocument("/api/shift/close", "shift close, the Z-report (19, 20)",
                      DocumentType::ShiftClose),
        post("/api/receipt", "a receipt (21, one item per tag, 22)", receipt),
        cashDocument("/api/cash-in", "put cash into the drawer (162, 163)", DocumentType::CashIn),
        cashDocument("/api/cash-out", "take cash out of the drawer (164, 165)",
                     DocumentType::CashOut),
        plainDocument("/api/archive/close", "archive close (24, 25)", DocumentType::ArchiveClose),
        Endpoint{"POST", "/api/cancel", "drop the open document (6)",
                 [](const json& body, std::string& error) -> Job {
                     if (!knownFields(body, {}, error)) {
                         return {};
                     }
                     return callJob([](HostClient& c) { return c.cancelDocument(); },
                                    nothingToShow);
                 }},
        get("/api/open-document", "the open document's type and state (176)",
            [] {
                return callJob([](HostClient& c) { return c.queryOpenDocument(); },
                               decodeStateSummary);
            }),
        get("/api/counters", "the totals (54 to 57), all four", [] { return counters(""); }),
    };
    for (const CounterBlockKind& kind : counterBlockKinds()) {
        const std::string which = kind.name;
        all.push_back(get(("/api/counters/" + which).c_str(), ("the " + which + " totals").c_str(),
                          [which] { return counters(which); }));
    }
    const std::vector<Endpoint> rest = {
        post("/api/report",
             "a report (177): kind x, x-sections, registration, archive, period, shifts", report),
        post("/api/copy", "a copy of a stored document (178)", copy),
        post("/api/control-tape", "the shift's receipts (58)", controlTape),
        readRecord("/api/cashier/read", "a cashier record (1)", TableKind::Cashiers, decodeCashier),
        post("/api/cashier/write", "change a cashier record (1, then 2)", writeCashier),
        readRecord("/api/section/read", "a section record (1)", TableKind::Sections, decodeSection),
        post("/api/section/write", "name a section (2)", writeSection),
        readRecord("/api/discount/read", "a discount record (1)", TableKind::Discounts,
                   decodeDiscount),
        post("/api/discount/write", "change a discount (1, then 2)", writeDiscount),
        get("/api/clock", "the register's date and time (3)",
            [] { return callJob([](HostClient& c) { return c.readClock(); }, decodeClock); }),
        post("/api/clock/set", "set the register's clock (4)", setClock),
        settingsRead("/api/settings/read", "register settings: the rounding mode (64)", false),
        post("/api/settings/write", "change the rounding mode (65), then read it back",
             writeSettings),
        settingsRead("/api/printer-settings/read", "paper width and printer flags (193)", true),
        post("/api/printer-settings/write", "change them (194), then read them back",
             writePrinterSettings),
    };
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

}  // namespace

const std::vector<Endpoint>& endpoints() {
    static const std::vector<Endpoint> all = makeEndpoints();
    return all;
}

}  // namespace frhost::serve
