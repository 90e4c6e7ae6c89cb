/*
 * Defines the service's HTTP endpoints: method, path, summary, a function that checks the JSON
 * body and, for a POST, the body's schema. Work comes in two stages. The check runs without the
 * register and gives back a Job, or an empty one with error set; the Job then runs with the
 * RegisterLine, makes its calls only if the line is ready, and builds a Reply. Documents go
 * through DocumentRunner and outcomeReply, most other work through ReplyBuilder. endpoints()
 * builds the table once and shares it.
 */
#include "tools/frhost/serve/endpoints.h"

#include "codec/commandcode.h"
#include "codec/statuscode.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/section.h"
#include "tools/frhost/answers.h"
#include "tools/frhost/counterblocks.h"
#include "tools/frhost/documentrunner.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/jsonreader.h"
#include "tools/frhost/jsonschema.h"
#include "tools/frhost/operations/registeroperations.h"
#include "tools/frhost/reports.h"
#include "tools/frhost/serve/callreplies.h"
#include "tools/frhost/serve/registerline.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace frhost::serve {
namespace {

using nlohmann::json;

// The cause is the line's own fault text. The detail can promise that nothing was sent because the
// Jobs that use this reply test ready() before their first call; a new Job must keep that order.
Reply notAnswering(const RegisterLine& line) {
    return Reply{http::kUnavailable, json{{"error", "the register is not answering"},
                                          {"cause", line.fault()},
                                          {"detail", "nothing of the request was sent"}}};
}

// Jobs of one call and its decoded answer.
Job callJob(std::function<CallResult(HostClient&)> call, Decoder decode) {
    return [call = std::move(call), decode = std::move(decode)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
        }
        ReplyBuilder builder(line);
        builder.add(call(line.client()), decode);
        return builder.reply();
    };
}

// Runs one whole document on a fresh DocumentRunner. outcomeReply then decides what the line must
// remember, such as a document that may still be open, so a Job that makes a document must go
// through it and not through ReplyBuilder.
Job documentJob(std::function<DocumentOutcome(DocumentRunner&)> run, Decoder decode) {
    return [run = std::move(run), decode = std::move(decode)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
        }
        DocumentRunner runner(line.client());
        // The hook comes from the line and must be set before run starts the document, or the end
        // would be sent without it.
        runner.setBeforeEnd(line.beforeDocumentEnd());
        return outcomeReply(line, run(runner), decode);
    };
}

// A job of one of the operations that fr_host's command line makes alike.
Job operationJob(std::function<void(RegisterOperations&)> run) {
    return [run = std::move(run)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
        }
        ReplyBuilder builder(line);
        RegisterOperations operations(line.client(), builder);
        // The operations are given builder as their sink, so run returns nothing: success and
        // failure are both read from the builder afterwards.
        run(operations);
        return builder.reply();
    };
}

// kind is fixed when the Job is made, because decodeCloseAnswer needs the document type and a
// Decoder is handed only the bytes.
Decoder closeDecoder(DocumentType kind) {
    return [kind](const Bytes& data) { return decodeCloseAnswer(kind, data); };
}

// The login every command made in a cashier's name carries; the password
// is never logged or echoed.
bool readLogin(ObjectReader& reader, CashierLogin& login) {
    // The chain stops at the first bad field, so the password is not even read when the cashier's
    // number is wrong.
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
    // The object test comes first because the loop below goes by key. With an empty known list, as
    // for cancel, only an empty object passes.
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

// Gives the names that knownFields accepts: the login pair, operator when begin is set, then own.
// For {"amount"} with begin true that is cashier, password, operator, amount. The list must agree
// with the schema that loginBody builds for the same endpoint; a field in only one of them would
// be described but refused, or accepted but undescribed.
std::vector<const char*> loginFields(std::initializer_list<const char*> own, bool begin = false) {
    std::vector<const char*> known{"cashier", "password"};
    if (begin) {
        known.push_back("operator");
    }
    known.insert(known.end(), own.begin(), own.end());
    return known;
}

// The schema of a body of the login, the operator when begin, and the
// endpoint's own fields.
json loginBody(json own = json::object(), std::vector<std::string> required = {},
               bool begin = false) {
    json properties{{"cashier",
                     {{"type", "integer"},
                      {"minimum", Cashier::kFirstNumber},
                      {"maximum", Cashier::kLastNumber},
                      {"description", "the cashier's number"}}},
                    {"password",
                     {{"type", "integer"},
                      {"minimum", 0},
                      {"maximum", 0xFFFFFFFFull},
                      {"description", "the cashier's password; never logged"}}}};
    if (begin) {
        properties["operator"] = {{"type", "string"},
                                  {"maxLength", kMaxOperatorNameBytes},
                                  {"description", "the operator's name printed on the document"}};
    }
    // The login pair goes in front of the endpoint's own required names. operator is left out even
    // when begin is set, as readBegin reads it as optional.
    required.insert(required.begin(), {"cashier", "password"});
    for (const auto& [name, schema] : own.items()) {
        properties[name] = schema;
    }
    return {{"type", "object"},
            {"additionalProperties", false},
            {"properties", properties},
            {"required", required}};
}

json wholeField(std::uint64_t minimum, std::uint64_t maximum, const std::string& description) {
    return {{"type", "integer"},
            {"minimum", minimum},
            {"maximum", maximum},
            {"description", description}};
}

// A maxLength of 0 means that no limit is stated, not that the text must be empty.
json textField(const std::string& description, std::size_t maxLength = 0) {
    json schema{{"type", "string"}, {"description", description}};
    if (maxLength != 0) {
        schema["maxLength"] = maxLength;
    }
    return schema;
}

// The same 1 to 20 are passed to reader.small where the number is read; the two must be changed
// together.
json recordNumber() {
    return wholeField(1, 20, "the record's number");
}

// ------------------------------------------------------------ reads

Endpoint simpleRead(const char* path, const char* summary, std::uint8_t code,
                    std::optional<Fields> (*decode)(const Bytes&)) {
    // decode is a plain function pointer that converts to a Decoder when the Job is made. The body
    // and error are ignored, so such a read is not refused before it reaches the line.
    return Endpoint{"GET", path, summary, [code, decode](const json&, std::string&) {
                        return callJob([code](HostClient& c) { return c.call(code); }, decode);
                    }};
}

Job registrationTags() {
    return operationJob([](RegisterOperations& operations) { operations.readRegistrationTags(); });
}

Job counters(const std::string& which) {
    return [which](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
        }
        // An empty which asks for all the blocks, any other for the one whose name matches. The
        // calls share one builder, so the reply holds the blocks asked for or, after a failure,
        // that failure alone.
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
            // decode uses an empty prefix because the key already keeps the blocks apart; a single
            // block has no key, and its fields land at the top level. Capturing kind by reference
            // is enough, as add runs decode before the loop moves on.
            if (!builder.add((client.*kind.read)(), decode, all ? kind.name : "")) {
                break;
            }
        }
        return builder.reply();
    };
}

// ------------------------------------------------------------ documents

Endpoint plainDocument(const char* path, const char* summary, DocumentType kind) {
    // The same kind picks the runner's document, the close decoder and the Endpoint's document
    // type, so the three cannot disagree.
    return Endpoint{
        "POST",
        path,
        summary,
        [kind](const json& body, std::string& error) -> Job {
            ObjectReader reader(body, "", error);
            BeginRequest begin;
            // knownFields comes first because it also refuses a body that is not an object, before
            // any field is read.
            if (!knownFields(body, loginFields({}, true), error) || !readBegin(reader, begin)) {
                return {};
            }
            return documentJob(
                [kind, begin](DocumentRunner& runner) {
                    return runner.plain(kind, begin.login, begin.operatorName);
                },
                closeDecoder(kind));
        },
        kind,
        loginBody(json::object(), {}, true)};
}

Endpoint cashDocument(const char* path, const char* summary, DocumentType kind) {
    return Endpoint{"POST",
                    path,
                    summary,
                    [kind](const json& body, std::string& error) -> Job {
                        ObjectReader reader(body, "", error);
                        BeginRequest begin;
                        std::int64_t kopecks = 0;
                        if (!knownFields(body, loginFields({"amount"}, true), error) ||
                            !readBegin(reader, begin) || !reader.amount("amount", true, kopecks)) {
                            return {};
                        }
                        return documentJob(
                            [kind, begin, kopecks](DocumentRunner& runner) {
                                // Any kind but CashIn is paid out, so this helper must be given
                                // CashIn or CashOut only.
                                return kind == DocumentType::CashIn
                                           ? runner.cashIn(begin.login, kopecks, begin.operatorName)
                                           : runner.cashOut(begin.login, kopecks,
                                                            begin.operatorName);
                            },
                            closeDecoder(kind));
                    },
                    kind,
                    loginBody({{"amount", amountSchema("the cash")}}, {"amount"}, true)};
}

Job receipt(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    BeginRequest begin;
    if (!knownFields(body, loginFields({"receipt"}, true), error) || !readBegin(reader, begin)) {
        return {};
    }
    // The value is an object that readReceiptJson checks as a whole, so it is looked up directly.
    // A missing one has to be reported here, before the pointer is dereferenced.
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
    // Shared by registration and preview, so that both accept the same bodies and a previewed body
    // can be sent on unchanged. Any failed check gives nothing, with the reason in error. The
    // login and operator name come back beside the parsed registration because both Jobs need
    // them.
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

// A preview can print well and still fail to be cancelled, so ok and cancelled are separate facts
// here. outcomeReply reports an open document to the line only when the outcome is not ok, which
// is why the case of ok without a cancel has to be reported in this Job.
Job preview(const json& body, std::string& error) {
    auto request = registrationRequest(body, error);
    if (!request) {
        return {};
    }
    return [request = std::move(*request)](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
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
        // The answer's bytes are ignored: the fields are built from what is already known, so
        // decoding cannot fail. previewed true beside cancelled false tells the client that the
        // document was printed but not dropped.
        return outcomeReply(line, previewed, [cancelled](const Bytes&) {
            return std::optional<Fields>(
                Fields{Field::flag("previewed", true), Field::flag("cancelled", cancelled)});
        });
    };
}

// ------------------------------------------------------------ reports

Job report(const json& body, std::string& error) {
    // The body is checked in three steps: login and kind, then fields that belong to another kind,
    // then the bounds that this kind needs. The kind must be known before the other fields can be
    // judged; a "first" in a period report is refused rather than ignored.
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string kindWord;
    if (!knownFields(body, loginFields({"kind", "from", "to", "first", "last"}), error) ||
        !readLogin(reader, login) || !reader.word("kind", true, kindWord)) {
        return {};
    }
    const std::optional<ReportKind> kind = parseReportKind(kindWord);
    if (!kind) {
        // This list, parseReportKind and the enum in the endpoint's schema name the same six words
        // and must be changed together.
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
        // One loop reads both moments, each key paired with the variable it fills, and a failure
        // is reported under the key that was wrong. The pair is copied, but its pointer still aims
        // at from or to. No order between the two is demanded.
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
        // The limits match the command line's: 1 and 65535 pass, 0 and 65536 are refused, and
        // either bound left out is an error.
        if (!reader.whole("first", true, 1, 0xFFFF, first) ||
            !reader.whole("last", true, 1, 0xFFFF, last)) {
            return {};
        }
        return callJob([login, first, last](
                           HostClient& c) { return printShiftRangeReport(c, login, first, last); },
                       nothingToShow);
    }
    // Period and ShiftRange have returned above, so printReport gets one of the four kinds without
    // parameters.
    const ReportKind plain = *kind;
    return callJob([login, plain](HostClient& c) { return printReport(c, login, plain); },
                   nothingToShow);
}

Job copy(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::uint32_t number = 0;
    // 0 is refused as on the command line; the maximum is the largest number that the request's
    // four bytes can hold.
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
    // from is optional, and number stays 0 when it is absent. The field is looked up again below
    // to tell the two cases apart, so that a tape without from is sent with no number and not with
    // 0.
    if (!knownFields(body, loginFields({"from"}), error) || !readLogin(reader, login) ||
        !reader.whole("from", false, 1, 0xFFFFFFFFull, number)) {
        return {};
    }
    if (reader.field("from")) {
        from = number;
    }
    // callJob would not do here, because the raw answer is needed after the reply is made: a
    // refused tape may carry the last receipt's number, and the general refusal body gives such
    // data only as hex.
    return [login, from](RegisterLine& line) {
        if (!line.ready()) {
            return notAnswering(line);
        }
        const CallResult result = printControlTape(line.client(), login, from);
        ReplyBuilder builder(line);
        builder.add(result, nothingToShow);
        Reply reply = builder.reply();
        // After a paper change the operator goes on from the receipt after
        // the last one printed.
        if (result.ok()) {
            // lastReceiptPrinted itself tests for a refusal, so a completed tape adds nothing.
            // With 41 in the answer, the client repeats with from 42.
            if (const std::optional<std::uint32_t> last = lastReceiptPrinted(result.answer)) {
                reply.body["lastReceiptPrinted"] = *last;
            }
        }
        return reply;
    };
}

// ------------------------------------------------------------ configuration

// A record's name as text in code page 866, when the body has one.
bool readRecordName(ObjectReader& reader, const char* key, bool required, std::size_t maxBytes,
                    std::optional<std::string>& name) {
    std::string text;
    // There are three outcomes: true with name set, true with name untouched when an optional key
    // is absent, and false when the text is refused. The second lets a caller tell "no new name"
    // from a name to write.
    if (!reader.word(key, required, text)) {
        return false;
    }
    if (!reader.field(key)) {
        return true;
    }
    std::string problem;
    // recordName gives nothing when the text cannot be used within maxBytes, and problem then
    // becomes the error reported for key.
    name = recordName(text, maxBytes, problem);
    return name || reader.fail(key, problem);
}

std::string mustBe(const char* form) {
    return std::string("must be ") + form;
}

Endpoint readRecord(const char* path, const char* summary, TableKind kind) {
    // Cashier, section and discount reads share this shape: kind chooses the table, while login
    // and number are checked alike. It is a POST although it changes no record, and the login that
    // the read needs travels in the body.
    return Endpoint{"POST",
                    path,
                    summary,
                    [kind](const json& body, std::string& error) -> Job {
                        ObjectReader reader(body, "", error);
                        CashierLogin login;
                        std::uint8_t number = 0;
                        if (!knownFields(body, loginFields({"number"}), error) ||
                            !readLogin(reader, login) ||
                            !reader.small("number", true, 1, 20, number)) {
                            return {};
                        }
                        return operationJob([login, kind, number](RegisterOperations& operations) {
                            operations.readRecord(login, kind, number);
                        });
                    },
                    std::nullopt,
                    loginBody({{"number", recordNumber()}}, {"number"})};
}

Job writeCashier(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    CashierChange change;
    std::uint32_t newPassword = 0;
    if (!knownFields(body, loginFields({"number", "name", "newPassword", "rights"}), error) ||
        !readLogin(reader, login) || !reader.small("number", true, 1, 20, change.number) ||
        !readRecordName(reader, "name", false, Cashier::kMaxNameBytes, change.name) ||
        !reader.whole("newPassword", false, 0, 0xFFFFFFFFull, newPassword)) {
        return {};
    }
    // newPassword is a plain number that stays 0 when absent, and 0 is also an accepted password.
    // Only the presence of the field separates "set it to 0" from "leave it".
    if (reader.field("newPassword")) {
        change.password = newPassword;
    }
    // rights is read as required because its presence has just been established; what remains is
    // to refuse a value of the wrong type or wording.
    if (reader.field("rights")) {
        std::string words;
        if (!reader.word("rights", true, words)) {
            return {};
        }
        // The assignment is inside the test: change.rights holds the parsed rights, or stays empty
        // and the request is refused.
        if (!(change.rights = parseRights(words))) {
            reader.fail("rights", mustBe(kRightsForm));
            return {};
        }
    }
    return operationJob([login, change](RegisterOperations& operations) {
        operations.changeCashier(login, change);
    });
}

Job writeSection(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    SectionChange change;
    std::optional<std::string> name;
    if (!knownFields(body, loginFields({"number", "name"}), error) || !readLogin(reader, login) ||
        !reader.small("number", true, 1, 20, change.number) ||
        !readRecordName(reader, "name", true, Section::kMaxNameBytes, name)) {
        return {};
    }
    // The name was read as required, so it holds a value once the checks above have passed.
    change.name = *name;
    return operationJob([login, change](RegisterOperations& operations) {
        operations.changeSection(login, change);
    });
}

Job writeDiscount(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    DiscountChange change;
    std::string kindWord;
    std::int64_t value = 0;
    if (!knownFields(body, loginFields({"number", "kind", "value", "name"}), error) ||
        !readLogin(reader, login) || !reader.small("number", true, 1, 20, change.number) ||
        !reader.word("kind", false, kindWord) || !reader.amount("value", false, value) ||
        !readRecordName(reader, "name", false, Discount::kMaxNameBytes, change.name)) {
        return {};
    }
    // The presence test comes first, so that an absent kind leaves change.kind empty and is not
    // taken for a wrong word.
    if (reader.field("kind") && !(change.kind = discountKindFrom(kindWord))) {
        reader.fail("kind", mustBe(kDiscountKindForm));
        return {};
    }
    // value is 0 when absent; copying it regardless would turn a change of the name alone into one
    // that also sets the value to 0.
    if (reader.field("value")) {
        change.value = value;
    }
    return operationJob([login, change](RegisterOperations& operations) {
        operations.changeDiscount(login, change);
    });
}

Job setClock(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string text;
    if (!knownFields(body, loginFields({"time"}), error) || !readLogin(reader, login) ||
        !reader.word("time", true, text)) {
        return {};
    }
    // The text is converted before the Job exists, so a bad time is refused without touching the
    // register, and the seconds to set stay the same however long the Job waits.
    const std::optional<std::uint32_t> seconds = clockSettingFrom(text);
    if (!seconds) {
        reader.fail("time", mustBe(kClockSettingForm));
        return {};
    }
    return operationJob(
        [login, at = *seconds](RegisterOperations& operations) { operations.setClock(login, at); });
}

Endpoint settingsRead(const char* path, const char* summary, bool printer) {
    return Endpoint{
        "POST",
        path,
        summary,
        [printer](const json& body, std::string& error) -> Job {
            ObjectReader reader(body, "", error);
            CashierLogin login;
            if (!knownFields(body, loginFields({}), error) || !readLogin(reader, login)) {
                return {};
            }
            return operationJob([login, printer](RegisterOperations& operations) {
                // printer picks between the two reads when the Job runs; in all else the two
                // endpoints are alike, taking the login and nothing more.
                printer ? operations.readPrinterSettings(login) : operations.readSettings(login);
            });
        },
        std::nullopt,
        loginBody()};
}

Job writeSettings(const json& body, std::string& error) {
    ObjectReader reader(body, "", error);
    CashierLogin login;
    std::string rounding;
    if (!knownFields(body, loginFields({"rounding"}), error) || !readLogin(reader, login) ||
        !reader.word("rounding", true, rounding)) {
        return {};
    }
    // The word is turned into the one-byte mode while the body is checked, so the Job carries a
    // value that roundingModeFrom has accepted.
    const std::optional<std::uint8_t> mode = roundingModeFrom(rounding);
    if (!mode) {
        reader.fail("rounding", mustBe(kRoundingForm));
        return {};
    }
    return operationJob([login, mode = *mode](RegisterOperations& operations) {
        operations.changeSettings(login, mode);
    });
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
    // Both numbers are 0 when absent, so each is copied into change only if the body has it. For
    // flags this matters most, as 0 is an accepted value: {"flags": 0} asks for 0, while leaving
    // the field out asks for nothing.
    PrinterSettingsChange change;
    if (reader.field("paperWidth")) {
        change.paperWidthMm = width;
    }
    if (reader.field("flags")) {
        change.flags = flags;
    }
    // A body with the login alone passes the checks above but would change nothing, so it is
    // refused here before anything is sent.
    if (change.empty()) {
        reader.fail("paperWidth", "or flags is required");
        return {};
    }
    return operationJob([login, change](RegisterOperations& operations) {
        operations.changePrinterSettings(login, change);
    });
}

Endpoint post(const char* path, const char* summary, Job (*prepare)(const json&, std::string&),
              json body) {
    // The empty fifth member says that the endpoint does not make a document. prepare is a plain
    // function pointer, so a handler given to this helper cannot capture anything.
    return Endpoint{"POST", path, summary, prepare, std::nullopt, std::move(body)};
}

Endpoint document(const char* path, const char* summary, Job (*prepare)(const json&, std::string&),
                  DocumentType kind, json body) {
    // Here the fifth member names the document that the Job makes. Preview goes through post
    // instead, as its registration is meant to be cancelled.
    return Endpoint{"POST", path, summary, prepare, kind, std::move(body)};
}

Endpoint get(const char* path, const char* summary, std::function<Job()> make) {
    // make takes no arguments because these GETs have no body to check; it is called anew whenever
    // a request is prepared, and error is left alone.
    return Endpoint{"GET", path, summary,
                    [make = std::move(make)](const json&, std::string&) { return make(); }};
}

// Whether the service is up, and whether the register answers a status
// (no printer check, nothing printed).
Job health() {
    // The reply is 200 whether or not the register answers, since the service itself is up if this
    // runs. A line that is not ready is not called at all, and the cause is then its fault text.
    return [](RegisterLine& line) {
        // Asked now: the line's memory of the last call may be old.
        bool answering = line.ready();
        if (answering) {
            const CallResult status = line.client().call(CommandCode::kRegisterStatus);
            // The result is noted before fault() is read below, so the line has heard of a failure
            // by the time its cause is asked for. An answer counts whatever its status code: only
            // ok() is tested.
            line.note(status);
            answering = status.ok();
        }
        json body{{"service", "up"}, {"registerAnswering", answering}};
        if (!answering) {
            body["cause"] = line.fault();
        }
        return Reply{http::kOk, body};
    };
}

std::vector<Endpoint> makeEndpoints() {
    // /api/registration stands here twice: its GET reads the tags and its POST makes the document.
    // An endpoint is therefore identified by method and path together, not by path alone.
    std::vector<Endpoint> all = {
        get("/api/health", "the service is up; whether the register answers (no printer check)",
            health),
        simpleRead("/api/status", "register status with its flags (0x30)",
                   CommandCode::kRegisterStatus, decodeRegisterStatus),
        simpleRead("/api/shift", "shift status and cash in the drawer (0x10)",
                   CommandCode::kShiftStatus, decodeShiftStatus),
        simpleRead("/api/model", "model data: model code, serial number, name (0x31)",
                   CommandCode::kModelData, decodeModelData),
        simpleRead("/api/version", "firmware version (0x33)", CommandCode::kVersion, decodeVersion),
        get("/api/registration", "every registration tag the register holds (0x44)",
            registrationTags),
        document("/api/registration", "registration or re-registration (8, tags, 9)", registration,
                 DocumentType::Registration,
                 loginBody({{"registration", registrationSchema()}}, {"registration"}, true)),
        post("/api/registration/preview",
             "print the registration as it would be (8, tags, 32), then cancel it (6)", preview,
             loginBody({{"registration", registrationSchema()}}, {"registration"}, true)),
        plainDocument("/api/shift/open", "shift open (17, 18)", DocumentType::ShiftOpen),
        plainDocument("/api/shift/close", "shift close, the Z-report (19, 20)",
                      DocumentType::ShiftClose),
        document("/api/receipt", "a receipt (21, one item per tag, 22)", receipt,
                 DocumentType::Receipt,
                 loginBody({{"receipt", receiptSchema()}}, {"receipt"}, true)),
        cashDocument("/api/cash-in", "put cash into the drawer (162, 163)", DocumentType::CashIn),
        cashDocument("/api/cash-out", "take cash out of the drawer (164, 165)",
                     DocumentType::CashOut),
        plainDocument("/api/archive/close", "archive close (24, 25)", DocumentType::ArchiveClose),
        Endpoint{"POST", "/api/cancel", "drop the open document (6)",
                 [](const json& body, std::string& error) -> Job {
                     // Cancel takes no login, so even cashier and password are refused as unknown
                     // fields.
                     if (!knownFields(body, {}, error)) {
                         return {};
                     }
                     return callJob([](HostClient& c) { return c.cancelDocument(); },
                                    nothingToShow);
                 },
                 std::nullopt, json{{"type", "object"}, {"additionalProperties", false}}},
        get("/api/open-document", "the open document's type and state (176)",
            [] {
                return callJob([](HostClient& c) { return c.queryOpenDocument(); },
                               decodeStateSummary);
            }),
        get("/api/counters", "the totals (54 to 57), all four", [] { return counters(""); }),
    };
    // Each block also gets an endpoint of its own. The list comes from counterBlockKinds(), so a
    // block added there appears under /api/counters/NAME without a change here.
    for (const CounterBlockKind& kind : counterBlockKinds()) {
        const std::string which = kind.name;
        // The lambda copies which, as the loop's string is gone by the time a request comes in.
        all.push_back(get(("/api/counters/" + which).c_str(), ("the " + which + " totals").c_str(),
                          [which] { return counters(which); }));
    }
    const std::vector<Endpoint> rest = {
        post("/api/report",
             "a report (177): kind x, x-sections, registration, archive, period, shifts", report,
             loginBody(
                 {{"kind",
                   {{"type", "string"},
                    {"enum", {"x", "x-sections", "registration", "archive", "period", "shifts"}}}},
                  {"from", textField("the period's first moment, \"YYYY-MM-DD HH:MM:SS\"; "
                                     "period only")},
                  {"to", textField("the period's last moment; period only")},
                  {"first", wholeField(1, 0xFFFF, "the first shift; shifts only")},
                  {"last", wholeField(1, 0xFFFF, "the last shift; shifts only")}},
                 {"kind"})),
        post("/api/copy", "a copy of a stored document (178)", copy,
             loginBody({{"number", wholeField(1, 0xFFFFFFFFull, "the document's number")}},
                       {"number"})),
        post("/api/control-tape", "the shift's receipts (58)", controlTape,
             loginBody({{"from", wholeField(1, 0xFFFFFFFFull,
                                            "the receipt to start from (default: the first)")}})),
        readRecord("/api/cashier/read", "a cashier record (1)", TableKind::Cashiers),
        post("/api/cashier/write", "change a cashier record (1, then 2)", writeCashier,
             loginBody({{"number", recordNumber()},
                        {"name", textField("the name", Cashier::kMaxNameBytes)},
                        {"newPassword", wholeField(0, 0xFFFFFFFFull, "the new password")},
                        {"rights", textField(kRightsForm)}},
                       {"number"})),
        readRecord("/api/section/read", "a section record (1)", TableKind::Sections),
        post("/api/section/write", "name a section (2)", writeSection,
             loginBody({{"number", recordNumber()},
                        {"name", textField("the name", Section::kMaxNameBytes)}},
                       {"number", "name"})),
        readRecord("/api/discount/read", "a discount record (1)", TableKind::Discounts),
        post("/api/discount/write", "change a discount (1, then 2)", writeDiscount,
             loginBody({{"number", recordNumber()},
                        {"kind", textField(kDiscountKindForm)},
                        {"value", amountSchema("the discount's value")},
                        {"name", textField("the name", Discount::kMaxNameBytes)}},
                       {"number"})),
        get("/api/clock", "the register's date and time (3)",
            [] { return callJob([](HostClient& c) { return c.readClock(); }, decodeClock); }),
        post("/api/clock/set", "set the register's clock (4)", setClock,
             loginBody({{"time", textField(kClockSettingForm)}}, {"time"})),
        settingsRead("/api/settings/read", "register settings: the rounding mode (64)", false),
        post("/api/settings/write", "change the rounding mode (65), then read it back",
             writeSettings, loginBody({{"rounding", textField(kRoundingForm)}}, {"rounding"})),
        settingsRead("/api/printer-settings/read", "paper width and printer flags (193)", true),
        post("/api/printer-settings/write", "change them (194), then read them back",
             writePrinterSettings,
             loginBody({{"paperWidth", wholeField(1, 0xFF, "paper width in mm")},
                        {"flags", wholeField(0, 0xFFFFFFFFull, "printer flags")}})),
    };
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

}  // namespace

const std::vector<Endpoint>& endpoints() {
    // A function-local static is built on the first call, and the language makes concurrent first
    // calls wait until it is complete. Callers share this one const table, so references into it
    // stay valid until static objects are destroyed at exit.
    static const std::vector<Endpoint> all = makeEndpoints();
    return all;
}

}  // namespace frhost::serve
