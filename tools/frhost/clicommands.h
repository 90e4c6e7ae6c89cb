#pragma once

// The commands of fr_host by group, as the command table in cli.cpp lists
// them: each adds its arguments to its CLI11 command and returns what it
// then runs.

#include "tools/frhost/clisession.h"

#include <vector>

namespace frhost::cli {

// Queries and printing (devicecommands.cpp).
// A command without arguments whose answer decode reads.
Define query(std::uint8_t code, Decoder decode);
Run defineResend(CLI::App& command);
Run defineTag(CLI::App& command);
Run defineRegistration(CLI::App& command);
Run defineSetSerial(CLI::App& command);
Run definePrinterStatus(CLI::App& command);
Run defineCut(CLI::App& command);
Run definePrintRaw(CLI::App& command);
Run definePrint(CLI::App& command);
Run defineRaw(CLI::App& command);

// Configuration (configcommands.cpp).
Define readRecord(TableKind kind);
Run defineSetCashier(CLI::App& command);
Run defineSetSection(CLI::App& command);
Run defineSetDiscount(CLI::App& command);
Run defineClock(CLI::App& command);
Run defineSetClock(CLI::App& command);
// The register's settings, or with printer the printer's.
Define settings(bool printer);
Run defineSetSettings(CLI::App& command);
Run defineSetPrinterSettings(CLI::App& command);

// Documents (documentcommands.cpp).
Define plainDocument(DocumentType kind);
Define cashDocument(DocumentType kind);
Run defineReceipt(CLI::App& command);
// A registration from its file, or with preview its printout, cancelled.
Define registrationDocument(bool preview);
Run defineCancel(CLI::App& command);
Run defineOpenDocument(CLI::App& command);
Run defineCounters(CLI::App& command);

// Reports (reportcommands.cpp).
// One word of a report command before its login.
struct ReportWord {
    const char* name;
    const char* help;
    bool required;
};

// A report command: its words, checked by the reports' own parser.
Define report(const char* name, std::vector<ReportWord> words);

}  // namespace frhost::cli
