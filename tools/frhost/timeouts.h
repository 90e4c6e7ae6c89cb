#pragma once

#include <cstdint>

namespace frhost {

// How long the host waits for the answer to one command, by command code.
// The register runs one command at a time and answers only when it is done,
// so a command's wait covers all the work it causes:
//
// - every command: the register's start-up runs before its host link reads
//   the first frame, and a start-up without a printer retries the printer
//   for about 21 s (the reset's ten checks of up to 1.5 s each, with their
//   pauses); a first start on a fresh card also creates the journal, which
//   took 3.2 to 3.6 s on the emulated board's card (bench_machine_card: as
//   long as the card's raw synchronous writes of its 16 MiB), so a command
//   sent just after power-on waits for both, the creation allowed 4 s three
//   times over for a slower card or a loaded machine;
// - document begin, tag and cancel: two printer checks of up to 1.5 s each
//   and a print of the header, an item or the cancel line;
// - document end and the registration preview: the store in the journal
//   on the SD card (synchronous writes), the status update and the print of
//   the closing text with its totals;
// - reports and copies: everything they print, a shift's control tape
//   being the longest (up to 3000 receipts).
namespace timeouts {

inline constexpr int kPrinterRetriesMs = 21000;
inline constexpr int kJournalCreationMs = 3 * 4000;
inline constexpr int kStartUpMs = kPrinterRetriesMs + kJournalCreationMs;
inline constexpr int kDocumentStepMs = 30000;
inline constexpr int kDocumentEndMs = 60000;
inline constexpr int kReportMs = 120000;
inline constexpr int kControlTapeMs = 600000;

}  // namespace timeouts

// The wait for the answer to a command with this code.
int commandTimeoutMs(std::uint8_t code);

}  // namespace frhost
