// The documents: each made by the document runner, step by step, with a
// cancel after a step that fails.

#include "tools/frhost/clicommands.h"
#include "tools/frhost/counterblocks.h"
#include "tools/frhost/jsoninput.h"
#include "tools/frhost/jsonschema.h"
#include "tools/frhost/operations/requests.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

namespace frhost::cli {
namespace {

// The text of FILE, or of standard input for "-".
std::optional<std::string> readInput(const std::string& path, std::string& error) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            error = "cannot read standard input";
            return std::nullopt;
        }
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// LOGIN and the optional operator name of a document's begin.
struct BeginArgs {
    LoginArgs login;
    std::string operatorName;
};

void addBegin(CLI::App& command, BeginArgs& begin) {
    addLogin(command, begin.login);
    command
        .add_option("--operator", begin.operatorName,
                    "a name printed and stored instead of the cashier's")
        ->type_name("NAME");
}

// The operator name in code page 866, or the usage error's exit code.
std::optional<std::string> operatorName(Session& session, const BeginArgs& begin, int& rc) {
    std::string error;
    std::optional<std::string> encoded =
        recordName(begin.operatorName, kMaxOperatorNameBytes, error);
    if (!encoded)
        rc = session.usage("--operator: " + error);
    return encoded;
}

Decoder closeDecoder(DocumentType kind) {
    return [kind](const Bytes& data) { return decodeCloseAnswer(kind, data); };
}

}  // namespace

Define plainDocument(DocumentType kind) {
    return [kind](CLI::App& command) -> Run {
        auto begin = std::make_shared<BeginArgs>();
        addBegin(command, *begin);
        return [begin, kind](Session& session) -> int {
            int rc = kExitOk;
            const std::optional<std::string> name = operatorName(session, *begin, rc);
            if (!name)
                return rc;
            if ((rc = session.connect()))
                return rc;
            DocumentRunner runner(session.client());
            return session.showOutcome(runner.plain(kind, begin->login.login(), *name),
                                       closeDecoder(kind));
        };
    };
}

Define cashDocument(DocumentType kind) {
    return [kind](CLI::App& command) -> Run {
        struct Args {
            std::string amount;
            BeginArgs begin;
        };
        auto args = std::make_shared<Args>();
        argument(command, "AMOUNT", args->amount, "roubles with up to two decimals, e.g. 100.50")
            ->required();
        addBegin(command, args->begin);
        return [args, kind](Session& session) -> int {
            const std::optional<std::int64_t> amount = parseHundredths(args->amount);
            if (!amount) {
                return session.usage(
                    "AMOUNT is roubles with up to two decimals, e.g. 100.50, "
                    "not " +
                    args->amount);
            }
            int rc = kExitOk;
            const std::optional<std::string> name = operatorName(session, args->begin, rc);
            if (!name)
                return rc;
            if ((rc = session.connect()))
                return rc;
            DocumentRunner runner(session.client());
            const CashierLogin login = args->begin.login.login();
            return session.showOutcome(kind == DocumentType::CashIn
                                           ? runner.cashIn(login, *amount, *name)
                                           : runner.cashOut(login, *amount, *name),
                                       closeDecoder(kind));
        };
    };
}

namespace {

// FILE and the begin of the documents whose content is a JSON file.
struct FileDocumentArgs {
    std::string file;
    BeginArgs begin;
};

// The file's JSON is told in the help from the schema the service's
// OpenAPI file gives too, so the two never disagree.
std::shared_ptr<FileDocumentArgs> addFileDocument(CLI::App& command, const std::string& what,
                                                  const nlohmann::json& schema) {
    auto args = std::make_shared<FileDocumentArgs>();
    command.footer("FILE is a JSON object; amounts are text (\"12.50\"), texts UTF-8:\n" +
                   describeSchema(schema));
    argument(command, "FILE", args->file, "a JSON file of " + what + ", or - for standard input")
        ->required();
    addBegin(command, args->begin);
    return args;
}

// A document read from its JSON file, with the operator name it is begun in.
template <typename Content>
struct FileDocument {
    Content content;
    std::string operatorName;
};

// What a document from a JSON file needs before its first command: the file
// read and parsed, the operator name checked and the line open. Nothing when
// the command ends before that, with its exit code in rc.
template <typename Content>
std::optional<FileDocument<Content>> prepareFileDocument(
    Session& session, const FileDocumentArgs& args,
    std::optional<Content> (*parse)(const std::string&, std::string&), int& rc) {
    std::string error;
    const std::optional<std::string> text = readInput(args.file, error);
    if (!text) {
        rc = session.usage(error);
        return std::nullopt;
    }
    std::optional<Content> content = parse(*text, error);
    if (!content) {
        rc = session.usage(error);
        return std::nullopt;
    }
    std::optional<std::string> name = operatorName(session, args.begin, rc);
    if (!name)
        return std::nullopt;
    if ((rc = session.connect()))
        return std::nullopt;
    return FileDocument<Content>{std::move(*content), std::move(*name)};
}

}  // namespace

Run defineReceipt(CLI::App& command) {
    auto args = addFileDocument(command, "the operation, items and payments", receiptSchema());
    return [args](Session& session) -> int {
        int rc = kExitOk;
        const auto document = prepareFileDocument(session, *args, parseReceiptJson, rc);
        if (!document)
            return rc;
        DocumentRunner runner(session.client());
        return session.showOutcome(
            runner.receipt(args->begin.login.login(), document->content, document->operatorName),
            closeDecoder(DocumentType::Receipt));
    };
}

Define registrationDocument(bool preview) {
    return [preview](CLI::App& command) -> Run {
        auto args = addFileDocument(command, "the requisites and tax rates", registrationSchema());
        return [args, preview](Session& session) -> int {
            int rc = kExitOk;
            const auto document = prepareFileDocument(session, *args, parseRegistrationJson, rc);
            if (!document)
                return rc;
            const Registration& registration = document->content;
            const std::string& name = document->operatorName;
            DocumentRunner runner(session.client());
            const CashierLogin login = args->begin.login.login();
            if (!preview) {
                return session.showOutcome(runner.registration(login, registration, name),
                                           closeDecoder(DocumentType::Registration));
            }
            const DocumentOutcome previewed = runner.previewRegistration(login, registration, name);
            return session.showOutcome(previewed, [&previewed](const Bytes&) {
                return std::optional<Fields>(
                    Fields{Field::flag("previewed", true),
                           Field::flag("cancelled", previewed.cancelled())});
            });
        };
    };
}

Run defineCancel(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.done(session.client().cancelDocument());
    };
}

Run defineOpenDocument(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().queryOpenDocument(), decodeStateSummary);
    };
}

Run defineCounters(CLI::App& command) {
    auto which = std::make_shared<std::string>();
    std::vector<std::string> names;
    for (const CounterBlockKind& kind : counterBlockKinds()) {
        names.push_back(kind.name);
    }
    argument(command, "WHICH", *which,
             "shift, registration, archive or sections; all four when none is named")
        ->check(CLI::IsMember(names));
    return [which](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        HostClient& client = session.client();
        const bool all = which->empty();
        Fields fields;
        for (const CounterBlockKind& kind : counterBlockKinds()) {
            if (!all && *which != kind.name)
                continue;
            // Fields named by their block when all four are shown.
            const std::string prefix = all ? std::string(kind.name) + "." : "";
            const Decoder decode = [&kind, &prefix](const Bytes& d) {
                return kind.decode(d, prefix);
            };
            if (int rc = session.collect((client.*kind.read)(), decode, fields))
                return rc;
        }
        session.print(fields);
        return kExitOk;
    };
}

}  // namespace frhost::cli
