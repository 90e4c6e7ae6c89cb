#include "tools/frhost/cli.h"

#include "tools/cli/toolcli.h"
#include "tools/frhost/clicommands.h"

#include <memory>
#include <string>
#include <vector>

namespace frhost {
namespace {

using namespace cli;

static_assert(kExitUsage == toolcli::kExitUsage, "a wrong command line exits alike in every tool");

const std::vector<toolcli::ExitCode> kExitCodes = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line or input file; nothing was sent"},
    {kExitPort, "the port cannot be opened or used"},
    {kExitTimeout, "no answer within the wait"},
    {kExitBadFrame, "an answer with a CRC mismatch or of impossible form"},
    {kExitRefused, "the register refused: a non-zero status, shown with its meaning"},
};

// ------------------------------------------------------------ the service

ServeCommand& serveCommand() {
    static ServeCommand command;
    return command;
}

Run defineServe(CLI::App& command) {
    auto options = std::make_shared<serve::ServeOptions>();
    command
        .add_option("--listen", options->listen,
                    "ADDRESS:PORT to listen on (default 127.0.0.1:" +
                        std::to_string(serve::kDefaultHttpPort) +
                        "; port 0: any free port); any address but the loopback's needs "
                        "--token-file")
        ->type_name("ADDRESS:PORT");
    command
        .add_option("--token-file", options->tokenFile,
                    "a file whose content (less a trailing newline) every request must carry "
                    "as \"Authorization: Bearer TOKEN\"")
        ->type_name("FILE");
    command
        .add_option("--paper", options->paperDirectory,
                    "the printer emulator's pictures for the test page (default: ROOT/paper of "
                    "a simulated board's ROOT/host/ttyGS0)")
        ->type_name("DIR");
    command
        .add_option("--queue", options->queueCapacity,
                    "requests that may wait for the register; beyond them 503 (default 16)")
        ->type_name("N")
        ->transform(numberIn(1, 1000));
    command
        .add_option("--recovery-wait", options->recoveryWaitMs,
                    "how long a request whose end got no answer waits for the register to "
                    "answer again (default 30000)")
        ->type_name("MS")
        ->transform(numberIn(1, 3600000));
    command
        .add_option("--state", options->statePath,
                    "the SQLite file of the idempotency keys (default: fr_host/keys.sqlite under "
                    "$XDG_STATE_HOME or ~/.local/state)")
        ->type_name("FILE");
    command
        .add_option("--keep-keys", options->keepKeys,
                    "answered keys kept beyond a week's (default 100000); older ones beyond "
                    "them are dropped, oldest first")
        ->type_name("N")
        ->transform(numberIn(1, 100000000));
    command
        .add_option("--allow-origin", options->allowedOrigins,
                    "a web origin (SCHEME://HOST[:PORT]) whose pages may call the service "
                    "through the browser (CORS); repeatable; none by default")
        ->type_name("ORIGIN")
        ->take_all();
    return [options](Session& session) -> int {
        if (!serveCommand()) {
            return session.usage("serve is not in this build of fr_host");
        }
        serve::ServeOptions given = *options;
        given.port = session.options().port;
        given.timeoutMs = session.options().timeoutMs;
        return serveCommand()(given, session.out(), session.err());
    };
}

// ------------------------------------------------------------ the table

struct CommandDef {
    const char* group;
    const char* name;
    const char* summary;
    Define define;
};

// Every command of fr_host, in the order the help lists them. One more
// command is one more row.
std::vector<CommandDef> commandTable() {
    constexpr const char* kQueries = "Queries and printing";
    constexpr const char* kService = "The HTTP service";
    constexpr const char* kConfiguration =
        "Configuration (LOGIN is --cashier N --password P, the cashier in whose name the "
        "command is made)";
    constexpr const char* kDocuments =
        "Documents (a step that fails after the begin is followed by a cancel)";
    constexpr const char* kReports = "Reports";
    return {
        {kQueries, "version", "firmware version (0x33)",
         query(CommandCode::kVersion, decodeVersion)},
        {kQueries, "status", "register status with its flags (0x30)",
         query(CommandCode::kRegisterStatus, decodeRegisterStatus)},
        {kQueries, "shift", "shift status and cash in the drawer (0x10)",
         query(CommandCode::kShiftStatus, decodeShiftStatus)},
        {kQueries, "model", "model data: model code, serial number, name (0x31)",
         query(CommandCode::kModelData, decodeModelData)},
        {kQueries, "key", "firmware version and device key (0x32)",
         query(CommandCode::kDeviceKey, decodeDeviceKey)},
        {kQueries, "tag", "one registration tag record (0x44)", defineTag},
        {kQueries, "registration", "every registration tag the register holds (0x44)",
         defineRegistration},
        {kQueries, "set-serial",
         "set the factory serial number, 10 digits, once (63); LOGIN needs the serial number "
         "right",
         defineSetSerial},
        {kQueries, "raw", "any command: CODE, optional ID and HEX data", defineRaw},
        {kQueries, "resend", "the register's last answer again (0x05)", defineResend},
        {kQueries, "print", "print UTF-8 text in code page 866 (195)", definePrint},
        {kQueries, "print-raw", "send bytes to the printer unchanged (196)", definePrintRaw},
        {kQueries, "cut", "feed and cut the paper (197)", defineCut},
        {kQueries, "printer-status",
         "the printer check (192) and its sensors: responding, paper near end, paper out",
         definePrinterStatus},
        {kConfiguration, "cashier", "a cashier record (1); needs the cashier table right",
         readRecord(TableKind::Cashiers)},
        {kConfiguration, "set-cashier",
         "change a cashier record (1, then 2); fields not given keep their stored values",
         defineSetCashier},
        {kConfiguration, "section", "a section record (1); needs the goods tables right",
         readRecord(TableKind::Sections)},
        {kConfiguration, "set-section", "name a section (2)", defineSetSection},
        {kConfiguration, "discount", "a discount record (1); needs the goods tables right",
         readRecord(TableKind::Discounts)},
        {kConfiguration, "set-discount",
         "change a discount (1, then 2); fields not given keep their stored values",
         defineSetDiscount},
        {kConfiguration, "clock", "the register's date and time, in local time (3)", defineClock},
        {kConfiguration, "set-clock", "set the register's clock (4); needs the configuration right",
         defineSetClock},
        {kConfiguration, "settings", "register settings: the rounding mode (64)", settings(false)},
        {kConfiguration, "set-settings", "change the rounding mode (65), then read it back",
         defineSetSettings},
        {kConfiguration, "printer-settings", "paper width and printer flags (193)", settings(true)},
        {kConfiguration, "set-printer-settings",
         "change them (194), then read them back; needs the configuration right",
         defineSetPrinterSettings},
        {kDocuments, "register", "registration or re-registration (8, tags, 9) from FILE",
         registrationDocument(false)},
        {kDocuments, "preview",
         "print the registration as it would be (8, tags, 32), then cancel it (6)",
         registrationDocument(true)},
        {kDocuments, "open-shift", "shift open (17, 18)", plainDocument(DocumentType::ShiftOpen)},
        {kDocuments, "close-shift", "shift close, the Z-report (19, 20)",
         plainDocument(DocumentType::ShiftClose)},
        {kDocuments, "receipt", "a receipt (21, one item per tag, 22) from FILE", defineReceipt},
        {kDocuments, "cash-in", "put cash into the drawer (162, 163)",
         cashDocument(DocumentType::CashIn)},
        {kDocuments, "cash-out", "take cash out of the drawer (164, 165)",
         cashDocument(DocumentType::CashOut)},
        {kDocuments, "close-archive", "archive close (24, 25): the card takes no more documents",
         plainDocument(DocumentType::ArchiveClose)},
        {kDocuments, "cancel", "drop the open document (6)", defineCancel},
        {kDocuments, "open-document", "the open document's type and state (176)",
         defineOpenDocument},
        {kDocuments, "counters", "the totals (54 to 57)", defineCounters},
        {kReports, "report", "print a report (177)",
         report("report",
                {{"KIND", "x, x-sections, registration, archive, period or shifts", true},
                 {"FROM",
                  "period: the first local time, as \"2026-12-18 10:00:00\"; shifts: "
                  "the first shift number",
                  false},
                 {"TO", "period: the last local time; shifts: the last shift number", false}})},
        {kReports, "copy", "a copy of a stored document (178)",
         report("copy", {{"NUMBER", "the stored document's number", true}})},
        {kReports, "control-tape", "the shift's receipts (58)",
         report("control-tape", {{"FROM",
                                  "after a paper change, go on from the number after the last "
                                  "receipt printed",
                                  false}})},
        {kService, "serve",
         "an HTTP service with a JSON endpoint for every command and a test page at /; "
         "see the README",
         defineServe},
    };
}

}  // namespace

void setServeCommand(ServeCommand command) {
    serveCommand() = std::move(command);
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app(
        "fr_host: talks to a register over its host line (a USB serial device, or the\n"
        "host/ttyGS0 link of a simulated board).\n\n"
        "Output is one \"name: value\" line per field, or with --json one JSON object\n"
        "per line. The options before COMMAND may also follow it.\n",
        "fr_host");
    Options options;
    app.add_option("-p,--port", options.port, "the register's serial line, e.g. /dev/ttyACM0")
        ->type_name("PATH")
        ->required();
    app.add_flag("--json", options.json, "one JSON object per answer");
    app.add_option("--timeout", options.timeoutMs,
                   "one wait for every answer, instead of each command's own (1-3600000)")
        ->type_name("MS")
        ->transform(numberIn(1, 3600000));
    app.add_flag("-v,--verbose", options.verbose, "also show each answer's transaction identifier");

    const std::vector<CommandDef> table = commandTable();
    std::vector<std::pair<const CLI::App*, Run>> commands;
    for (const CommandDef& def : table) {
        CLI::App* command = app.add_subcommand(def.name, def.summary);
        command->fallthrough();
        commands.emplace_back(command, def.define(*command));
    }
    app.require_subcommand(1);
    toolcli::finishApp(app, kExitCodes);
    for (std::size_t i = 0; i < table.size(); ++i) {
        app.get_subcommand(table[i].name)->group(table[i].group);
    }

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> done = toolcli::parse(app, args, out, err)) {
        return *done;
    }
    for (const auto& [command, run] : commands) {
        if (command->parsed()) {
            Session session(options, *command, out, err);
            return run(session);
        }
    }
    return toolcli::usageError(app, "no command given", err);
}

}  // namespace frhost
