// How long the host waits for each command's answer.

#include "codec/commandcode.h"
#include "tools/frhost/hostclient.h"
#include "tools/frhost/timeouts.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Every command waits at least as long as a start-up without a printer
// (about 21 s) keeps the register from reading it; the ends, which store
// and print, and the reports wait longer still. One wait set by the caller
// replaces them all.
TEST(CommandTimeouts, EachCommandWaitsForItsWork) {
    constexpr int kStartUpWithoutPrinterMs = 21000;
    frhost::HostClient client;
    for (int code = 0; code <= 0xFF; ++code) {
        EXPECT_GT(client.waitFor(static_cast<std::uint8_t>(code)), kStartUpWithoutPrinterMs)
            << code;
    }
    for (std::uint8_t end :
         {CommandCode::kEndRegistration, CommandCode::kEndShiftOpen, CommandCode::kEndShiftClose,
          CommandCode::kEndReceipt, CommandCode::kEndArchiveClose, CommandCode::kEndCashIn,
          CommandCode::kEndCashOut, CommandCode::kPreviewRegistration}) {
        EXPECT_GT(client.waitFor(end), client.waitFor(CommandCode::kVersion)) << int(end);
    }
    EXPECT_GT(client.waitFor(CommandCode::kPrintReport), client.waitFor(CommandCode::kEndReceipt));
    EXPECT_GT(client.waitFor(CommandCode::kPrintControlTape),
              client.waitFor(CommandCode::kPrintReport));

    client.setTimeoutMs(700);
    EXPECT_EQ(client.waitFor(CommandCode::kEndReceipt), 700);
    client.setTimeoutMs(0);
    EXPECT_EQ(client.waitFor(CommandCode::kEndReceipt), frhost::timeouts::kDocumentEndMs);
}

}  // namespace
