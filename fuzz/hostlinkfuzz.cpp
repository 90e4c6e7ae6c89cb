// The register's host link over arbitrary host bytes: whole frames, frames
// in pieces with or without a pause between them, raw bytes and resends,
// read by the real link and served by the real dispatch on a register in
// the state the input's first byte chooses. The core is served on the
// fuzzer's thread the moment the link hands it a transaction.
//
// Every answer on the line must be a whole answer frame, the link must hand
// the core one transaction at a time and leave none behind, and a document
// end the register answered 0 must leave no document open.
//
// Input: the state, then records, each an operation byte and its bytes:
//   op & 3 == 0  a request frame: code, data length, data
//   op & 3 == 1  the same, sent in two pieces split at the next byte
//   op & 3 == 2  raw bytes: length, bytes
//   op & 3 == 3  a resend (0x05)
// op & 0x10 leaves the identifier out of a frame's payload (the link then
// draws one, or the payload is too short to carry one), op & 0x40 puts a
// pause between a split frame's pieces, op & 0x80 a pause after the record.

#include "codec/bytes.h"
#include "codec/documenttype.h"
#include "codec/hostframe.h"
#include "devices/hostbyteline.h"
#include "devices/hostlink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>

#include "fuzzregister.h"

namespace {

constexpr const char* kTarget = "hostlinkfuzz";

void require(bool condition, const char* what) {
    if (!condition) {
        fuzzing::fail(kTarget, what);
    }
}

// What the host sends, as pieces that arrive together, each perhaps
// followed by a pause longer than the link waits for the rest of a frame.
// Once everything is read the host has gone: reads give end of file.
class ScriptedHostLine : public HostByteLine {
  public:
    void send(Bytes bytes, bool pauseAfter) {
        if (!bytes.empty()) {
            pieces_.push_back({std::move(bytes), pauseAfter});
        } else if (pauseAfter && !pieces_.empty()) {
            pieces_.back().pauseAfter = true;
        }
    }
    bool finished() const { return pieces_.empty(); }

    void open() override {}
    void close() override {}

    int read(Bytes& output, std::size_t count) override {
        // A blocking read waits out any pause.
        while (!pieces_.empty() && at_ == pieces_.front().bytes.size()) {
            nextPiece();
        }
        if (pieces_.empty() || count == 0) {
            return 0;
        }
        const Bytes& piece = pieces_.front().bytes;
        const std::size_t n = std::min(count, piece.size() - at_);
        output.assign(piece.begin() + static_cast<std::ptrdiff_t>(at_),
                      piece.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return static_cast<int>(n);
    }

    int waitForInput(int) override {
        while (!pieces_.empty() && at_ == pieces_.front().bytes.size()) {
            const bool pause = pieces_.front().pauseAfter;
            nextPiece();
            if (pause) {
                return 0;
            }
        }
        return pieces_.empty() ? 0 : 1;
    }

    int write(const Bytes& data) override {
        checkAnswer(data);
        return static_cast<int>(data.size());
    }

  private:
    struct Piece {
        Bytes bytes;
        bool pauseAfter = false;
    };

    void nextPiece() {
        pieces_.pop_front();
        at_ = 0;
    }

    static void checkAnswer(const Bytes& frame) {
        require(frame.size() >= hostframe::kHeadSize + 1 + hostframe::kCrcSize,
                "answer shorter than a frame");
        require(frame[0] == hostframe::kStart, "answer without its start byte");
        const std::size_t length = le::get16(frame.data() + 1);
        require(frame.size() == hostframe::kHeadSize + length + hostframe::kCrcSize,
                "answer length does not match its frame");
        require(hostframe::crcOf(frame.data() + 1, frame.data() + hostframe::kHeadSize, length) ==
                    le::get16(frame.data() + hostframe::kHeadSize + length),
                "answer CRC wrong");
    }

    std::deque<Piece> pieces_;
    std::size_t at_ = 0;
};

// The core's queue as the link sees it, with the core served inline: the
// transaction the link posts is taken and answered before exec returns.
class InlineCore : public CoreQueue {
  public:
    explicit InlineCore(fuzzing::FuzzRegister& reg) : register_(reg) {}

    using CoreQueue::exec;
    bool exec(const CoreTransaction& transaction, CoreApiResult& result,
              const NotificationCallback& notification) override {
        require(pendingCount() == 0, "a transaction was already waiting");
        if (!post(transaction, CompletionCallback(), notification)) {
            return false;
        }
        require(register_.core().serveOne(), "the core found nothing to serve");
        require(pendingCount() == 0, "the core left a transaction waiting");
        if (!hasResult(transaction.id)) {
            return false;
        }
        result = takeResult(transaction.id).first;
        if (isDocumentEnd(transaction.code) && result.status == StatusCode::kOk) {
            OpenDocumentSlot::Access slot;
            require(slot.isEmpty(), "a stored document stayed open");
        }
        return true;
    }

  private:
    fuzzing::FuzzRegister& register_;
};

class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return done() ? 0 : data_[at_++]; }
    Bytes bytes(std::size_t count) {
        const std::size_t n = std::min(count, size_ - at_);
        Bytes out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void script(InputReader& input, ScriptedHostLine& line) {
    std::uint32_t nextId = 1;
    while (!input.done()) {
        const std::uint8_t op = input.byte();
        const bool pauseAfter = (op & 0x80) != 0;
        switch (op & 3) {
            case 0:
            case 1: {
                const std::uint8_t code = input.byte();
                const Bytes data = input.bytes(input.byte());
                Bytes frame;
                if (op & 0x10) {
                    Bytes payload{code};
                    payload.insert(payload.end(), data.begin(), data.end());
                    frame = hostframe::wrap(payload);
                } else {
                    frame = hostframe::request(code, nextId++, data);
                }
                if ((op & 3) == 0) {
                    line.send(frame, pauseAfter);
                    break;
                }
                const std::size_t split = input.byte() % frame.size();
                line.send(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(split)),
                          (op & 0x40) != 0);
                line.send(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(split), frame.end()),
                          pauseAfter);
                break;
            }
            case 2:
                line.send(input.bytes(input.byte()), pauseAfter);
                break;
            default:
                line.send({hostframe::kResend}, pauseAfter);
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The link's and the core's log lines would only slow the search down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    InputReader input(data, size);
    fuzzing::FuzzRegister reg(fuzzing::registerStateOf(input.byte()));
    ScriptedHostLine line;
    script(input, line);
    InlineCore core(reg);
    HostLink link(line, core);
    // Each round reads at least one byte, so the host's bytes run out.
    while (!line.finished()) {
        link.serveFrame();
    }
    return 0;
}
