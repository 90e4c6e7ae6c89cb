/*
 * Implements the fr_archive command line: list, show, verify and export over a journal file.
 * runCli adds one CLI11 subcommand per row of commandTable; the row's define function binds the
 * options to a line struct and returns a Run that shares it. Once toolcli::parse has filled the
 * struct, the Run of the chosen command calls its run function, which opens the Journal, writes
 * results to out and problems to err, and returns the exit code. Commands must be defined before
 * parsing, and their Runs kept until after it, since the Runs own the structs CLI11 writes into.
 */
#include "tools/frarchive/cli.h"

#include "tools/cli/toolcli.h"
#include "tools/frarchive/archivefile.h"
#include "tools/frarchive/documentsource.h"
#include "tools/frarchive/documenttext.h"
#include "tools/frarchive/journal.h"
#include "tools/frarchive/sidefiles.h"
#include "tools/frarchive/storeddocument.h"
#include "tools/frarchive/verifier.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frarchive {
namespace {

// toolcli returns its own constant for usage errors while the help table below lists this one, so
// the two must be equal for the table to be true.
static_assert(kExitUsage == toolcli::kExitUsage, "a wrong command line exits alike in every tool");

const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "done (verify: no discrepancies)"},
    {kExitDiscrepancy, "verify found discrepancies"},
    {kExitUsage, "wrong command line"},
    {kExitUnreadable, "a file cannot be read or holds no such document"},
};

// A document number as the register prints it: decimal digits, 32 bits.
// It is handed on in plain decimal, so that CLI11 does not read a leading
// zero as octal.
CLI::Validator documentNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::string refused = "takes a document number, not '" + text + "'";
            // Ten digits are enough for 4294967295 and cannot overflow stoull, which would throw.
            // The limit counts leading zeros too, so "00000000001" is refused.
            if (text.empty() || text.size() > 10 ||
                text.find_first_not_of("0123456789") != std::string::npos) {
                return refused;
            }
            const unsigned long long value = std::stoull(text);
            // Ten digits can still exceed 32 bits: 4294967296 is refused here.
            if (value > 0xFFFFFFFFull) {
                return refused;
            }
            // "0010" becomes "10". The change reaches the option only because the validator is
            // attached with transform; CLI11 drops changes made by a validator attached with
            // check.
            text = std::to_string(value);
            return {};
        },
        "");
}

// The device key is never echoed back: it is a secret of the register.
CLI::Validator deviceKey() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            Bytes bytes;
            // Digits and length are both settled here, which lets runVerify decode the same text
            // again without testing the result.
            if (!fromHex(text, bytes) || bytes.size() != EepromImage::kKeySize) {
                return "needs the 16-byte device key as 32 hexadecimal digits";
            }
            return {};
        },
        "");
}

// CLI11 keeps a reference to archive and fills it while parsing, so it must outlive this call;
// callers pass a field of the struct that their Run keeps alive.
CLI::Option* addArchive(CLI::App& command, std::string& archive) {
    return command
        .add_option("ARCHIVE", archive, "the archive file, a copy of the card's V0XD24TX")
        ->required()
        ->type_name("");
}

// The default bounds span all 32-bit numbers, so runList can clamp them to the journal without
// knowing whether --from or --to was given.
struct ListLine {
    std::string archive;
    std::uint32_t from = 0;
    std::uint32_t to = 0xFFFFFFFF;
    bool json = false;
};

struct ShowLine {
    std::string archive;
    std::uint32_t number = 0;
};

// An option that was not given stays nullopt and its part of the input is left out; one given as
// empty text is still a value and is acted on.
struct VerifyLine {
    std::string archive;
    std::optional<std::string> key;
    std::optional<std::string> eeprom;
    std::optional<std::string> storage;
};

// The Run from defineExport lets runExport start only when exactly one of the two flags is set.
struct ExportLine {
    std::string archive;
    bool csv = false;
    bool json = false;
};
// Opens the archive; reports why it cannot on err.
std::optional<Journal> openJournal(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<Journal> journal = Journal::open(path, error);
    if (!journal) {
        // The reason is written here, so callers only have to return kExitUnreadable.
        err << "fr_archive: " << error << "\n";
    }
    return journal;
}

// ---------------------------------------------------------------- list

int runList(const ListLine& commandLine, std::ostream& out, std::ostream& err) {
    const std::optional<Journal> journal = openJournal(commandLine.archive, err);
    if (!journal) {
        return kExitUnreadable;
    }
    // Documents are numbered from base + 1. With base 100, last number 250, --from 200 and --to
    // 300, the range is 200 to 250.
    const std::uint32_t first = std::max(journal->base() + 1, commandLine.from);
    // When the numbers are not in range, base stands in for the last number. That is below first,
    // so the loop does not run and the list comes out empty.
    const std::uint32_t last = std::min(
        journal->numbersInRange() ? journal->lastNumber() : journal->base(), commandLine.to);
    const bool json = commandLine.json;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    if (!json) {
        out << "  NUMBER  TYPE           DATE AND TIME        SHIFT  CASHIER  FISCAL SIGN   SIZE\n";
    }
    std::vector<DocDescriptor> descriptors;
    constexpr std::uint32_t kBatch = 4096;
    // Reads at most 4096 descriptors at a time, which bounds the buffer: 10000 documents take
    // batches of 4096, 4096 and 1808. The test for 0 ends the loop when last is 4294967295: at
    // then wraps to 0, and at <= last alone would hold forever.
    for (std::uint32_t at = first; at <= last && at != 0;) {
        const std::uint32_t count = std::min(kBatch, last - at + 1);
        if (!journal->readDescriptors(at, count, descriptors)) {
            err << "fr_archive: the descriptor slots from " << at << " on cannot be read\n";
            // Lines of earlier batches have already gone to out by now, while JSON rows are
            // written only at the end and so do not appear at all.
            return kExitUnreadable;
        }
        for (const DocDescriptor& d : descriptors) {
            if (json) {
                // ordered_json keeps the order of insertion, so the assignments below set the
                // order of the keys in the output.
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
            // The widths line up with the heading written before the loop, so the two have to
            // change together.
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
        // By default dump throws on a string that is not valid UTF-8; replace puts a substitute
        // character there, so one bad string does not cost the whole output. An empty list still
        // prints as [].
        out << rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return kExitOk;
}

// ---------------------------------------------------------------- show

int runShow(const ShowLine& commandLine, std::ostream& out, std::ostream& err) {
    const std::uint32_t number = commandLine.number;
    const std::optional<Journal> journal = openJournal(commandLine.archive, err);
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
    // This and the next reference lead into loaded, which must therefore stay alive and unchanged
    // until the function returns.
    const DocDescriptor& d = loaded.descriptor;
    const BaseWorkDocument& document = *loaded.document;
    out << "document " << d.number() << ": " << typeName(d.type()) << "\n";
    out << "  date and time   " << localTime(d.dateTime()) << "\n";
    out << "  shift           " << d.shift() << "\n";
    // The cast makes the number print as digits even if cashier() has a character-sized type,
    // which a stream would write as a character.
    out << "  cashier         " << static_cast<unsigned>(d.cashier()) << " "
        << escapedText(utf8(document.cashier().name)) << "\n";
    out << "  fiscal sign     " << fiscalSignText(d.fiscalSign()) << "\n";
    out << "  registration    " << d.registrationNumber() << "\n";
    out << "  data            " << d.dataLength() << " bytes at " << d.dataOffset() << "\n";
    // The object needs a name of its own: items() only refers to it, and a temporary would be gone
    // before the loop body ran.
    const nlohmann::ordered_json fields = documentFields(document);
    for (const auto& [name, value] : fields.items()) {
        // Strings are written without JSON quotes, after escaping. Other values are dumped with
        // indent -1, which keeps even a nested object on one line.
        out << "  " << name << ": "
            << (value.is_string()
                    ? escapedText(value.get<std::string>())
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
    // Wipes the bar when its scope ends, so that later output starts on an empty line. The 80
    // blanks cover the longest bar: 76 characters, with 100% and two ten-digit numbers. Nothing is
    // written if no bar was drawn.
    ~ProgressBar() {
        if (drawn_) {
            err_ << "\r" << std::string(kWidth + 40, ' ') << "\r" << std::flush;
        }
    }
    void update(std::uint32_t done, std::uint32_t total) {
        // A total of 0 would divide by zero below.
        if (!enabled_ || total == 0) {
            return;
        }
        // Multiplies in 64 bits, because done * 100 no longer fits 32 bits from 42949673 on. done
        // must not exceed total: filled would pass kWidth, and the negative number of blanks would
        // turn into a huge size.
        const int percent = static_cast<int>(std::uint64_t{done} * 100 / total);
        // Redraws only when the whole percentage changes, so a long journal does not flood the
        // terminal with one drawing per document.
        if (percent == shown_) {
            return;
        }
        shown_ = percent;
        // Rounds down: 50 and 51 percent both fill 20 of the 40 cells.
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
    // No percentage equals -1, so the first update draws even at 0 percent.
    int shown_ = -1;
};

// Loads the key, EEPROM and storage before it opens the journal, and prints to out only after
// that, so an unreadable input ends the run with nothing but a message on err.
int runVerify(const VerifyLine& commandLine, std::ostream& out, std::ostream& err,
              CliTerminal terminal) {
    VerifyOptions options;
    if (commandLine.key) {
        Bytes bytes;
        fromHex(*commandLine.key, bytes);  // checked while parsing
        options.key = bytes;
    }
    std::string error;
    if (commandLine.eeprom) {
        const std::optional<std::string> content = readWholeFile(*commandLine.eeprom, error);
        std::optional<EepromImage> image =
            content ? EepromImage::parse(*content, error) : std::nullopt;
        if (!image) {
            // error comes from one of two steps. readWholeFile already starts its message with the
            // path, so the path is added only when the reading worked and the parsing did not.
            err << "fr_archive: --eeprom " << (content ? *commandLine.eeprom + ": " : "") << error
                << "\n";
            return kExitUnreadable;
        }
        options.eeprom = std::move(image);
    }
    if (commandLine.storage) {
        const std::optional<std::string> content = readWholeFile(*commandLine.storage, error);
        if (!content) {
            err << "fr_archive: --storage " << error << "\n";
            return kExitUnreadable;
        }
        // This parse reports no error, so only a file that cannot be read stops the run here, not
        // what it contains.
        options.storage = StorageImage::parse(*content);
    }
    const std::optional<Journal> journal = openJournal(commandLine.archive, err);
    if (!journal) {
        return kExitUnreadable;
    }
    char identity[9];
    // Pads to eight digits, so 0x1A2B prints as 00001A2B; with the closing zero that fills the
    // nine characters.
    std::snprintf(identity, sizeof identity, "%08X", journal->archiveId());
    out << "archive " << commandLine.archive << ": identity " << identity << ", base "
        << journal->base() << ", ";
    // A last number equal to base means that no document follows the base.
    if (journal->numbersInRange() && journal->lastNumber() > journal->base()) {
        out << "documents " << journal->base() + 1 << " to " << journal->lastNumber() << "\n";
    } else {
        out << "no documents\n";
    }
    // Declared outside the block so that it outlives the bar. The block's end runs the bar's
    // destructor, which clears the terminal line before the report is printed.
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
        // Document 0 stands for a finding about the archive as a whole.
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

std::string csvField(const std::string& field) {
    // Escaping comes first, so that the need for quotes is judged on the text that is actually
    // written.
    const std::string text = escapedText(field);
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    // The field is wrapped in quotes and each quote inside it doubled: 5" pipe becomes "5"" pipe".
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

int runExport(const ExportLine& commandLine, std::ostream& out, std::ostream& err) {
    const bool csv = commandLine.csv;
    const bool json = commandLine.json;
    const std::optional<Journal> journal = openJournal(commandLine.archive, err);
    if (!journal) {
        return kExitUnreadable;
    }
    DocumentSource source(*journal);
    // As in runList, numbers that are not in range put last below the first number, and no
    // document is exported.
    const std::uint32_t last = journal->numbersInRange() ? journal->lastNumber() : journal->base();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // These names make only the heading. The add calls below supply the 18 values in the same
    // order, so a column has to be added or moved in both places.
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
    // The test for 0 stops the loop after document 4294967295, when ++n wraps.
    for (std::uint32_t n = journal->base() + 1; n <= last && n != 0; ++n) {
        DocumentSource::Loaded loaded;
        std::string why;
        // A document that cannot be loaded is reported and skipped, and the others are still
        // exported. exit keeps the failure, so the command ends with kExitUnreadable even if every
        // later document loads.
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
            // update overwrites: where a document field has the same key as one set above, the
            // value from fields wins.
            row.update(fields);
            rows.push_back(row);
            continue;
        }
        auto text = [&fields](const char* name) -> std::string {
            // The check has to come first, since operator[] on a const JSON object requires the
            // key to exist. A missing field gives an empty cell, which keeps the later columns in
            // place.
            if (!fields.contains(name)) {
                return "";
            }
            const auto& value = fields[name];
            return value.is_string() ? value.get<std::string>() : value.dump();
        };
        std::string line;
        auto add = [&line](const std::string& field) {
            // An empty line marks the first field. This holds because the first value added is the
            // document number, which is not empty; after an empty first field the comma would be
            // lost.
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
        // Taxes are keyed by the rate number as text, "1" to "5". A rate the document lacks leaves
        // its column empty; one it has must be a string, or get throws.
        for (int rate = 1; rate <= 5; ++rate) {
            const std::string key = std::to_string(rate);
            add(fields.contains("taxes") && fields["taxes"].contains(key)
                    ? fields["taxes"][key].get<std::string>()
                    : "");
        }
        // One column serves two kinds of field: amount if the document has it, otherwise cash in
        // drawer, otherwise nothing.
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

// What a command does once its command line is parsed; the CLI11 command
// it belongs to is where its own usage errors point.
using Run = std::function<int(const CLI::App& command, std::ostream& out, std::ostream& err,
                              CliTerminal terminal)>;
// Adds a command's arguments and options to its CLI11 command; the Run it
// gives back holds the values they are parsed into.
using Define = std::function<Run(CLI::App& command)>;

Run defineList(CLI::App& command) {
    // CLI11 holds references to the fields of this struct, and the returned Run shares its
    // ownership, so it lasts from here through parsing to the run. A local struct would be gone
    // before the first option was parsed.
    auto line = std::make_shared<ListLine>();
    addArchive(command, line->archive);
    command.add_option("--from", line->from, "the first document number to list")
        ->type_name("N")
        ->transform(documentNumber());
    command.add_option("--to", line->to, "the last document number to list")
        ->type_name("N")
        ->transform(documentNumber());
    command.add_flag("--json", line->json, "one JSON array instead of the lines");
    return [line](const CLI::App&, std::ostream& out, std::ostream& err, CliTerminal) {
        return runList(*line, out, err);
    };
}

Run defineShow(CLI::App& command) {
    auto line = std::make_shared<ShowLine>();
    addArchive(command, line->archive);
    command.add_option("NUMBER", line->number, "the document's number")
        ->required()
        ->type_name("")
        ->transform(documentNumber());
    return [line](const CLI::App&, std::ostream& out, std::ostream& err, CliTerminal) {
        return runShow(*line, out, err);
    };
}

Run defineVerify(CLI::App& command) {
    auto line = std::make_shared<VerifyLine>();
    addArchive(command, line->archive);
    // Given or not, not empty or not: an empty file name is still a file
    // that cannot be read.
    const auto into = [](std::optional<std::string>& value) {
        // value refers to the field in the line struct, not to a copy. CLI11 calls this function
        // only when the option is present, so an absent option leaves the field nullopt.
        return [&value](const std::string& given) { value = given; };
    };
    command
        .add_option_function<std::string>("--key", into(line->key),
                                          "the device key, 32 hexadecimal digits")
        ->type_name("HEX")
        ->check(deviceKey());
    command
        .add_option_function<std::string>("--eeprom", into(line->eeprom),
                                          "a 4096-byte EEPROM image: the key and the register's\n"
                                          "own factory and registration records")
        ->type_name("FILE");
    command
        .add_option_function<std::string>("--storage", into(line->storage),
                                          "a copy of the internal storage, /nv/STORAGE.INT")
        ->type_name("STORAGE.INT");
    return
        [line](const CLI::App& where, std::ostream& out, std::ostream& err, CliTerminal terminal) {
            // Each option is valid by itself, so the clash shows only after parsing. It is caught
            // before any file is opened.
            if (line->key && line->eeprom) {
                return toolcli::usageError(
                    where, "--key and --eeprom both give the device key; give one", err);
            }
            return runVerify(*line, out, err, terminal);
        };
}

Run defineExport(CLI::App& command) {
    auto line = std::make_shared<ExportLine>();
    addArchive(command, line->archive);
    command.add_flag("--csv", line->csv, "CSV, one row per document");
    command.add_flag("--json", line->json,
                     "a JSON array with each document's fields, lines and counter blocks");
    return [line](const CLI::App& where, std::ostream& out, std::ostream& err, CliTerminal) {
        // Equal flags mean that neither or both were given, and both cases are refused.
        if (line->csv == line->json) {
            return toolcli::usageError(where, "give one of --csv and --json", err);
        }
        return runExport(*line, out, err);
    };
}

// One row describes one command. runCli calls define while it builds the parser, before any
// argument is read, and the Run that comes back is called only if its command was chosen.
struct CommandDef {
    const char* name;
    const char* summary;
    const char* details;  // after the options in the command's own help
    Define define;
};

// Every command of fr_archive, in the order the help lists them.
std::vector<CommandDef> commandTable() {
    return {
        {"list", "one line per document",
         "One line per document: number, type, date and time in local time, shift,\n"
         "cashier number, fiscal sign and the size of its data. --from and --to\n"
         "bound the document numbers; --json gives one JSON array instead.\n",
         defineList},
        {"show", "one document's fields, records and print text",
         "The document's descriptor fields, what its type counts, every record of its\n"
         "data decoded, and its print text.\n",
         defineShow},
        {"verify", "checks the whole journal and prints each discrepancy",
         "Checks the fixed region (magics, identity, base), every descriptor and its\n"
         "data (CRCs, offsets back to back, numbers in sequence), every fiscal sign\n"
         "with the device key (--key, or the one in the --eeprom image; not both),\n"
         "the totals blocks and section totals against the documents, the\n"
         "registration copies against the last registration report and, given\n"
         "them, the EEPROM and the internal storage. A store cut off before its\n"
         "commit is left out as the next start leaves it out, and reported. Each\n"
         "discrepancy is printed with its document number; on a terminal a\n"
         "progress bar is drawn on standard error.\n",
         defineVerify},
        {"export", "every document with its totals, for accounting",
         "Every document with its totals: CSV with one row per document, or a JSON\n"
         "array with each document's fields, lines and counter blocks. Give one of\n"
         "--csv and --json.\n",
         defineExport},
    };
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           CliTerminal terminal) {
    CLI::App app(
        "fr_archive: reads a copy of a register's journal, the archive file V0XD24TX\n"
        "of its SD card, without ever writing it.\n",
        "fr_archive");
    const std::vector<CommandDef> table = commandTable();
    // Pairs each subcommand with its Run. app owns the subcommands, so the pointers are good for
    // as long as app lives.
    std::vector<std::pair<const CLI::App*, Run>> commands;
    for (const CommandDef& def : table) {
        CLI::App* command = app.add_subcommand(def.name, def.summary);
        const std::string details = def.details;
        command->footer([details] { return details; });
        commands.emplace_back(command, def.define(*command));
    }
    app.require_subcommand(1);
    // Has to follow the loop, because it walks the subcommands that exist at the time of the call.
    toolcli::finishApp(app, kExitCodes);

    // Steps over the program name; with argc 0 the range is empty instead of starting past its
    // end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    for (const auto& [command, run] : commands) {
        // parsed() holds for the command named on the command line. Passing that command on lets
        // the Run's own usage errors point to its help.
        if (command->parsed()) {
            return run(*command, out, err, terminal);
        }
    }
    return toolcli::usageError(app, "no command given", err);
}

}  // namespace frarchive
