#pragma once

#include "codec/statuscode.h"
#include "devices/hostbyteline.h"
#include "state/coretransaction.h"
#include "state/processingqueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The register's end of the host line: reads one framed command at a time,
// answers the link's own commands from the status and the EEPROM data, hands
// every other command to the core and sends back what the core answered.
// Strictly one command is in flight.
class HostLink {
  public:
    static constexpr const char* kDefaultDevice = "/dev/ttyGS0";
    // How long the rest of a frame may take to follow its first bytes.
    static constexpr int kInterByteTimeoutMs = 500;

    // device is a board path; linkOnly answers 8 at once for every command
    // the link does not answer itself, since no core takes them then.
    explicit HostLink(const std::string& device = kDefaultDevice, bool linkOnly = false);
    // A line and a core of the caller's, both outliving the link: a test or
    // fuzz target that serves the core itself when the link hands it a
    // transaction, so that no thread is needed.
    HostLink(HostByteLine& line, IProcessingQueue& core);

    void run();
    void stop() { stop_ = true; }
    // One round of run: reads one frame (answering resends on the way) and
    // sends its answer, or the status that refused it.
    void serveFrame();

    // 0 with the transaction filled, or the status that refuses the frame.
    [[nodiscard]] Status readFrame(CoreTransaction& transaction);
    // Whether the command was answered into result.
    [[nodiscard]] bool dispatch(const CoreTransaction& transaction, CoreApiResult& result);
    void sendAnswer(const CoreApiResult& result);

  private:
    enum class Field { Length, Payload };

    [[nodiscard]] bool readByte(std::uint8_t& byte);
    // Reads exactly count bytes, waiting at most the inter-byte limit for
    // each further piece; false with what arrived in out when it ran out.
    [[nodiscard]] bool readExactly(std::size_t count, Bytes& out);
    void noteFailedRead();
    void reopenIfNeeded();
    std::uint32_t makeIdentifier(std::uint8_t code, const Bytes& data);
    std::string lastReadDump() const;

    [[nodiscard]] bool answerLocal(const CoreTransaction& transaction, CoreApiResult& result);
    void runPrinterCheck();

    std::unique_ptr<HostByteLine> ownLine_;
    HostByteLine& line_;
    CoreQueue ownQueue_;
    IProcessingQueue& queue_;
    bool linkOnly_;
    std::atomic<bool> stop_{false};
    bool reopen_ = false;
    CoreApiResult lastAnswer_{17};
    Bytes lastRead_;  // what the last successful read of the current frame gave
};
