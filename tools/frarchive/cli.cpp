#include "tools/frarchive/cli.h"

#include "tools/frarchive/archivefile.h"
#include "tools/frarchive/documentsource.h"
#include "tools/frarchive/documenttext.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/sidefiles.h"
#include "tools/frarchive/storeddocument.h"
#include "tools/frarchive/verifier.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace frarchive {
namespace {

constexpr const char* kUsage =
    "usage: fr_archive COMMAND ARCHIVE [OPTIONS]\n"
    "\n"
    "Reads a copy of a register's journal, the archive file V0XD24TX of its SD\n"
    "card, without ever writing it.\n"
    "\n"
    "commands:\n"
    "  list ARCHIVE [--from N] [--to N] [--json]\n"
    "                       one line per document\n"
    "  show ARCHIVE NUMBER  one document's fields, records and print text\n"
    "  verify ARCHIVE [--key HEX | --eeprom FILE] [--storage STORAGE.INT]\n"
    "                       checks the whole journal and prints each discrepancy\n"
    "  export ARCHIVE --csv|--json\n"
    "                       every document with its totals, for accounting\n"
    "\n"
    "'fr_archive COMMAND --help' tells more of a command.\n"
    "exit codes: 0 done, 1 verify found discrepancies, 2 usage error, 3 a file\n"
    "cannot be read or holds no such document\n";

constexpr const char* kListUsage =
    "usage: fr_archive list ARCHIVE [--from N] [--to N] [--json]\n"
    "\n"
    "One line per document: number, type, date and time in local time, shift,\n"
    "cashier number, fiscal sign and the size of its data. --from and --to\n"
    "bound the document numbers; --json gives one JSON array instead.\n";

constexpr const char* kShowUsage =
    "usage: fr_archive show ARCHIVE NUMBER\n"
    "\n"
    "The document's descriptor fields, what its type counts, every record of its\n"
    "data decoded, and its print text.\n";

constexpr const char* kVerifyUsage =
    "usage: fr_archive verify ARCHIVE [--key HEX | --eeprom FILE] [--storage STORAGE.INT]\n"
    "\n"
    "Checks the fixed region (magics, identity, base), every descriptor and its\n"
    "data (CRCs, offsets back to back, numbers in sequence), every fiscal sign\n"
    "with the device key, the totals blocks and section totals against the\n"
    "documents, the registration copies against the last registration report\n"
    "and, given them, the EEPROM and the internal storage. A store cut off\n"
    "before its commit is left out as the next start leaves it out, and\n"
    "reported. Each discrepancy is printed with its document number.\n"
    "\n"
    "  --key HEX            the device key, 32 hexadecimal digits\n"
    "  --eeprom FILE        a 4096-byte EEPROM image: the key and the register's\n"
    "                       own factory and registration records\n"
    "  --storage FILE       a copy of the internal storage, /nv/STORAGE.INT\n"
    "\n"
    "exit codes: 0 no discrepancy, 1 discrepancies, 2 usage error, 3 a file\n"
    "cannot be read\n";

constexpr const char* kExportUsage =
    "usage: fr_archive export ARCHIVE --csv|--json\n"
    "\n"
    "Every document with its totals: CSV with one row per document, or a JSON\n"
    "array with each document's fields, lines and counter blocks.\n";

class UsageError {
  public:
    explicit UsageError(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// The words after the command: positional arguments and options, each
// option known to the command and given at most once.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
    bool help = false;
};

struct OptionSpec {
    std::set<std::string> withValue;
    std::set<std::string> flags;
};

std::optional<Arguments> parseArguments(const std::string& command,
                                        const std::vector<std::string>& words,
                                        const OptionSpec& spec, std::string& error) {
    Arguments args;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            args.help = true;
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            if (spec.flags.count(word) != 0) {
                if (!args.flags.insert(word).second) {
                    error = command + ": " + word + " given twice";
                    return std::nullopt;
                }
                continue;
            }
            if (spec.withValue.count(word) == 0) {
                error = command + ": unknown option " + word;
                return std::nullopt;
            }
            if (i + 1 >= words.size()) {
                error = command + ": " + word + " needs a value";
                return std::nullopt;
            }
            if (!args.options.emplace(word, words[i + 1]).second) {
                error = command + ": " + word + " given twice";
                return std::nullopt;
            }
            ++i;
            continue;
        }
        args.positional.push_back(word);
    }
    return args;
}

std::uint32_t parseNumber(const std::string& what, const std::string& text) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError(what + " must be a document number, not '" + text + "'");
    }
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) {
        throw UsageError(what + " must be a document number, not '" + text + "'");
    }
    return static_cast<std::uint32_t>(value);
}

// Opens the archive; reports why it cannot on err.
std::optional<Journal> openJournal(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<Journal> journal = Journal::open(path, error);
    if (!journal) {
        err << "fr_archive: " << error << "\n";
    }
    return journal;
}

// ---------------------------------------------------------------- list

int runList(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "list: ARCHIVE is missing"
                                                 : "list: one ARCHIVE only, then options");
    }
    const std::optional<Journal> journal = openJournal(args.positional[0], err);
    if (!journal) {
        return kExitUnreadable;
    }
    std::uint32_t first = journal->base() + 1;
    std::uint32_t last = journal->numbersInRange() ? journal->lastNumber() : journal->base();
    if (const auto from = args.options.find("--from"); from != args.options.end()) {
        first = std::max(first, parseNumber("--from", from->second));
    }
    if (const auto to = args.options.find("--to"); to != args.options.end()) {
        last = std::min(last, parseNumber("--to", to->second));
    }
    const bool json = args.flags.count("--json") != 0;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    if (!json) {
        out << "  NUMBER  TYPE           DATE AND TIME        SHIFT  CASHIER  FISCAL SIGN   SIZE\n";
    }
    std::vector<DocDescriptor> descriptors;
    constexpr std::uint32_t kBatch = 4096;
    for (std::uint32_t at = first; at <= last && at != 0;) {
        const std::uint32_t count = std::min(kBatch, last - at + 1);
        if (!journal->readDescriptors(at, count, descriptors)) {
            err << "fr_archive: the descriptor slots from " << at << " on cannot be read\n";
            return kExitUnreadable;
        }
        for (const DocDescriptor& d : descriptors) {
            if (json) {
                nlohmann::ordered_json row;
                row["number"] = d.number();
                row["type"] = d.type();
                row["type name"] = typeName(d.type());
                row["date and time"] = localTime(d.dateTime());
                row["time"] = d.dateTime();
                row["shift"] = d.shift();
                row["cashier"] = d.cashier();
                row["fiscal sign"] = fiscalSignText(d.fiscalSign());
                row["data size"] = d.dataLength();
                rows.push_back(row);
                continue;
            }
            char line[160];
            std::snprintf(line, sizeof line, "%8u  %-13s  %-19s  %5u  %7u  %s  %5u\n", d.number(),
                          typeName(d.type()).c_str(), localTime(d.dateTime()).c_str(),
                          static_cast<unsigned>(d.shift()), static_cast<unsigned>(d.cashier()),
                          fiscalSignText(d.fiscalSign()).c_str(),
                          static_cast<unsigned>(d.dataLength()));
            out << line;
        }
        at += count;
    }
    if (json) {
        out << rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return kExitOk;
}

// ---------------------------------------------------------------- show

int runShow(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 2) {
        throw UsageError(args.positional.empty()       ? "show: ARCHIVE and NUMBER are missing"
                         : args.positional.size() == 1 ? "show: NUMBER is missing"
                                                       : "show: ARCHIVE and NUMBER only");
    }
    const std::uint32_t number = parseNumber("NUMBER", args.positional[1]);
    const std::optional<Journal> journal = openJournal(args.positional[0], err);
    if (!journal) {
        return kExitUnreadable;
    }
    DocumentSource source(*journal);
    DocumentSource::Loaded loaded;
    std::string why;
    if (!source.load(number, loaded, why)) {
        err << "fr_archive: " << why << "\n";
        return kExitUnreadable;
    }
    const DocDescriptor& d = loaded.descriptor;
    const BaseWorkDocument& document = *loaded.document;
    out << "document " << d.number() << ": " << typeName(d.type()) << "\n";
    out << "  date and time   " << localTime(d.dateTime()) << "\n";
    out << "  shift           " << d.shift() << "\n";
    out << "  cashier         " << static_cast<unsigned>(d.cashier()) << " "
        << utf8(document.cashier().name) << "\n";
    out << "  fiscal sign     " << fiscalSignText(d.fiscalSign()) << "\n";
    out << "  registration    " << d.registrationNumber() << "\n";
    out << "  data            " << d.dataLength() << " bytes at " << d.dataOffset() << "\n";
    const nlohmann::ordered_json fields = documentFields(document);
    for (const auto& [name, value] : fields.items()) {
        out << "  " << name << ": "
            << (value.is_string()
                    ? value.get<std::string>()
                    : value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
            << "\n";
    }
    out << "records:\n" << describeRecords(loaded.stored.records, 2);
    out << "print text:\n" << plainText(printText(document));
    return kExitOk;
}

// ---------------------------------------------------------------- verify

class ProgressBar {
  public:
    ProgressBar(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~ProgressBar() {
        if (drawn_) {
            err_ << "\r" << std::string(kWidth + 40, ' ') << "\r" << std::flush;
        }
    }
    void update(std::uint32_t done, std::uint32_t total) {
        if (!enabled_ || total == 0) {
            return;
        }
        const int percent = static_cast<int>(std::uint64_t{done} * 100 / total);
        if (percent == shown_) {
            return;
        }
        shown_ = percent;
        const int filled = percent * kWidth / 100;
        err_ << "\rverify [" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
             << "% " << done << "/" << total << std::flush;
        drawn_ = true;
    }

  private:
    static constexpr int kWidth = 40;
    std::ostream& err_;
    bool enabled_;
    bool drawn_ = false;
    int shown_ = -1;
};

int runVerify(const Arguments& args, std::ostream& out, std::ostream& err, CliTerminal terminal) {
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "verify: ARCHIVE is missing"
                                                 : "verify: one ARCHIVE only, then options");
    }
    const auto key = args.options.find("--key");
    const auto eeprom = args.options.find("--eeprom");
    if (key != args.options.end() && eeprom != args.options.end()) {
        throw UsageError("verify: --key and --eeprom both give the device key; give one");
    }
    VerifyOptions options;
    if (key != args.options.end()) {
        Bytes bytes;
        if (!fromHex(key->second, bytes) || bytes.size() != EepromImage::kKeySize) {
            throw UsageError(
                "verify: --key needs the 16-byte device key as 32 hexadecimal "
                "digits");
        }
        options.key = bytes;
    }
    std::string error;
    if (eeprom != args.options.end()) {
        const std::optional<std::string> content = readWholeFile(eeprom->second, error);
        std::optional<EepromImage> image =
            content ? EepromImage::parse(*content, error) : std::nullopt;
        if (!image) {
            err << "fr_archive: --eeprom " << (content ? eeprom->second + ": " : "") << error
                << "\n";
            return kExitUnreadable;
        }
        options.eeprom = std::move(image);
    }
    if (const auto storage = args.options.find("--storage"); storage != args.options.end()) {
        const std::optional<std::string> content = readWholeFile(storage->second, error);
        if (!content) {
            err << "fr_archive: --storage " << error << "\n";
            return kExitUnreadable;
        }
        options.storage = StorageImage::parse(*content);
    }
    const std::optional<Journal> journal = openJournal(args.positional[0], err);
    if (!journal) {
        return kExitUnreadable;
    }
    char identity[9];
    std::snprintf(identity, sizeof identity, "%08X", journal->archiveId());
    out << "archive " << args.positional[0] << ": identity " << identity << ", base "
        << journal->base() << ", ";
    if (journal->numbersInRange() && journal->lastNumber() > journal->base()) {
        out << "documents " << journal->base() + 1 << " to " << journal->lastNumber() << "\n";
    } else {
        out << "no documents\n";
    }
    VerifyReport report;
    {
        ProgressBar bar(err, terminal.errIsTerminal);
        report = verifyJournal(*journal, options, [&bar](std::uint32_t done, std::uint32_t total) {
            bar.update(done, total);
        });
    }
    for (const std::string& line : report.notes) {
        out << "note: " << line << "\n";
    }
    for (const Discrepancy& d : report.discrepancies) {
        if (d.document == 0) {
            out << "archive: " << d.text << "\n";
        } else {
            out << "document " << d.document << ": " << d.text << "\n";
        }
    }
    out << "verify: " << report.documentsChecked << " documents checked, ";
    if (report.passed()) {
        out << "no discrepancies\n";
        return kExitOk;
    }
    out << report.discrepancies.size()
        << (report.discrepancies.size() == 1 ? " discrepancy\n" : " discrepancies\n");
    return kExitDiscrepancy;
}

// ---------------------------------------------------------------- export

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

int runExport(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "export: ARCHIVE is missing"
                                                 : "export: one ARCHIVE only, then options");
    }
    const bool csv = args.flags.count("--csv") != 0;
    const bool json = args.flags.count("--json") != 0;
    if (csv == json) {
        throw UsageError("export: give one of --csv and --json");
    }
    const std::optional<Journal> journal = openJournal(args.positional[0], err);
    if (!journal) {
        return kExitUnreadable;
    }
    DocumentSource source(*journal);
    const std::uint32_t last = journal->numbersInRange() ? journal->lastNumber() : journal->base();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    static const char* const kColumns[] = {
        "number",      "type",      "date and time",  "shift", "cashier", "cashier name",
        "fiscal sign", "operation", "receipt number", "total", "cash",    "cashless",
        "tax 1",       "tax 2",     "tax 3",          "tax 4", "tax 5",   "amount"};
    if (csv) {
        std::string header;
        for (const char* column : kColumns) {
            header += (header.empty() ? "" : ",") + std::string(column);
        }
        out << header << "\n";
    }
    int exit = kExitOk;
    for (std::uint32_t n = journal->base() + 1; n <= last && n != 0; ++n) {
        DocumentSource::Loaded loaded;
        std::string why;
        if (!source.load(n, loaded, why)) {
            err << "fr_archive: " << why << "\n";
            exit = kExitUnreadable;
            continue;
        }
        const DocDescriptor& d = loaded.descriptor;
        nlohmann::ordered_json row;
        row["number"] = d.number();
        row["type"] = typeName(d.type());
        row["date and time"] = localTime(d.dateTime());
        row["shift"] = d.shift();
        row["cashier"] = d.cashier();
        row["cashier name"] = utf8(loaded.document->cashier().name);
        row["fiscal sign"] = fiscalSignText(d.fiscalSign());
        const nlohmann::ordered_json fields = documentFields(*loaded.document);
        if (json) {
            row.update(fields);
            rows.push_back(row);
            continue;
        }
        auto text = [&fields](const char* name) -> std::string {
            if (!fields.contains(name)) {
                return "";
            }
            const auto& value = fields[name];
            return value.is_string() ? value.get<std::string>() : value.dump();
        };
        std::string line;
        auto add = [&line](const std::string& field) {
            line += (line.empty() ? "" : ",") + csvField(field);
        };
        add(std::to_string(d.number()));
        add(typeName(d.type()));
        add(row["date and time"].get<std::string>());
        add(std::to_string(d.shift()));
        add(std::to_string(d.cashier()));
        add(row["cashier name"].get<std::string>());
        add(fiscalSignText(d.fiscalSign()));
        add(text("operation"));
        add(text("receipt number"));
        add(text("total"));
        add(text("cash"));
        add(text("cashless"));
        for (int rate = 1; rate <= 5; ++rate) {
            const std::string key = std::to_string(rate);
            add(fields.contains("taxes") && fields["taxes"].contains(key)
                    ? fields["taxes"][key].get<std::string>()
                    : "");
        }
        add(fields.contains("amount")           ? text("amount")
            : fields.contains("cash in drawer") ? text("cash in drawer")
                                                : "");
        out << line << "\n";
    }
    if (json) {
        out << rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return exit;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           CliTerminal terminal) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string command = words.front();
    words.erase(words.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return kExitOk;
    }
    struct Command {
        const char* usage;
        OptionSpec options;
    };
    const std::map<std::string, Command> commands = {
        {"list", {kListUsage, {{"--from", "--to"}, {"--json"}}}},
        {"show", {kShowUsage, {{}, {}}}},
        {"verify", {kVerifyUsage, {{"--key", "--eeprom", "--storage"}, {}}}},
        {"export", {kExportUsage, {{}, {"--csv", "--json"}}}},
    };
    const auto found = commands.find(command);
    if (found == commands.end()) {
        err << "fr_archive: unknown command '" << command << "'\n\n" << kUsage;
        return kExitUsage;
    }
    std::string error;
    const std::optional<Arguments> args =
        parseArguments(command, words, found->second.options, error);
    if (!args) {
        err << "fr_archive: " << error << "\n\n" << found->second.usage;
        return kExitUsage;
    }
    if (args->help) {
        out << found->second.usage;
        return kExitOk;
    }
    try {
        if (command == "list") {
            return runList(*args, out, err);
        }
        if (command == "show") {
            return runShow(*args, out, err);
        }
        if (command == "verify") {
            return runVerify(*args, out, err, terminal);
        }
        return runExport(*args, out, err);
    } catch (const UsageError& usage) {
        err << "fr_archive: " << usage.text() << "\n\n" << found->second.usage;
        return kExitUsage;
    }
}

}  // namespace frarchive
