#pragma once

#include "codec/bytes.h"
#include "platform/uniquefd.h"
#include "records/cashier.h"
#include "records/discount.h"
#include "records/section.h"
#include "tools/frhost/documents.h"

#include <cstdint>
#include <functional>
#include <string>

namespace frhost {

// Why a call did not bring back an answer frame.
// Damaged: the register answered only that it could not read a frame
// (identifier 0) and no answer of the request's own came before the
// deadline; the request may have been read and done all the same.
enum class CallError { None, Port, Timeout, Crc, Malformed, Damaged };

struct Answer {
    std::uint8_t status = 0;
    std::uint32_t id = 0;
    Bytes data;
};

struct CallResult {
    CallError error = CallError::None;
    std::string message;  // what went wrong, for people
    Answer answer;

    bool ok() const { return error == CallError::None; }
};

// The cashier in whose name a command is made: the header that most
// commands begin with.
struct CashierLogin {
    std::uint8_t number = 0;
    std::uint32_t password = 0;
};

// The reference tables that commands 1 and 2 read and write.
enum class TableKind : std::uint8_t { Cashiers = 1, Sections = 2, Discounts = 3 };

// The host's end of the register's command line: frames requests, reads
// answer frames and checks their CRC. What a point-of-sale program links.
class HostClient {
  public:
    HostClient();

    // Opens the line; a terminal (a USB serial device or a pseudo-terminal)
    // is put in raw mode at 115200 baud and its stale input dropped. The
    // line is taken for this program alone: a terminal exclusively
    // (TIOCEXCL) and the device with a write lock, so that another program
    // that opens it fails at once, told which process holds it ("the
    // register's line is in use by PID N"), having sent and changed
    // nothing. The lock is the process's: a second client in the same
    // process is not kept off.
    bool open(const std::string& path, std::string& error);
    void close() { fd_.reset(); }
    bool isOpen() const { return fd_.isValid(); }

    // Each command waits as long as its work may take (tools/frhost/timeouts.h)
    // unless one wait for every command is set here; 0 goes back to the
    // waits per command.
    void setTimeoutMs(int ms) { timeoutMs_ = ms > 0 ? ms : 0; }
    int timeoutMs() const { return timeoutMs_; }
    // How long a call of this command waits for its answer.
    int waitFor(std::uint8_t code) const;

    // Sends one command and waits for its answer. With identifier 0 the
    // client gives the request a fresh non-zero one of its own. Input waiting
    // before the request is dropped, and answers that carry another non-zero
    // identifier are passed over: they are late answers to earlier requests.
    // An answer with identifier 0 (to a frame the register could not read)
    // is never taken as the request's own: its answer may still come, and
    // is waited for until the deadline; only then is the call Damaged.
    CallResult call(std::uint8_t code, std::uint32_t id = 0, const Bytes& data = {});
    // Asks the register to send its last answer again.
    CallResult resend();

    // The configuration commands. Each answers as call() does; the answer
    // data are described with each.

    // One record of a table (1): its image, of the kind's record size.
    // Anyone but the administrator gets the administrator's record with a
    // password of 0.
    CallResult readTableRecord(const CashierLogin& login, TableKind kind, std::uint8_t number);
    // Writes one record image (2); the answer data are the image as sent.
    CallResult writeTableRecord(const CashierLogin& login, TableKind kind, const Bytes& image);
    CallResult writeCashier(const CashierLogin& login, const Cashier& cashier);
    CallResult writeSection(const CashierLogin& login, const Section& section);
    CallResult writeDiscount(const CashierLogin& login, const Discount& discount);
    // The register's clock (3), seconds since the epoch as u32 LE; needs no
    // cashier.
    CallResult readClock();
    // Sets the register's clock (4); the answer data are the 4 bytes sent.
    CallResult setClock(const CashierLogin& login, std::uint32_t seconds);
    // A register setting's value bytes (64), and a new value (65).
    CallResult readSetting(const CashierLogin& login, std::uint8_t number);
    CallResult writeSetting(const CashierLogin& login, std::uint8_t number, const Bytes& value);
    // A printer setting's value bytes (193), and a new value (194).
    CallResult readPrinterSetting(const CashierLogin& login, std::uint8_t number);
    CallResult writePrinterSetting(const CashierLogin& login, std::uint8_t number,
                                   const Bytes& value);

    // The document commands. A document is begun in a cashier's name (with
    // an operator name printed and stored instead of the cashier's, when one
    // is given), takes tag records while it is open, and is ended with its
    // end data; the end's answer data are the document's close answer (the
    // decoders in answers.h read them). A refusal of an end with status 37
    // carries the missing tag's number. Nothing is sent, and the result is
    // Malformed, when an operator name is longer than 255 bytes.
    CallResult beginDocument(DocumentType kind, const CashierLogin& login,
                             const std::string& operatorName = {});
    CallResult beginReceipt(const CashierLogin& login, tag::OperationType operation,
                            const std::string& operatorName = {});
    CallResult addDocumentTag(const TagRecord& record);
    CallResult addReceiptItem(const ReceiptItem& item) { return addDocumentTag(itemRecord(item)); }
    // The ends of the documents whose end data is nothing (shift open and
    // close, archive close) or a registration that keeps the numbers of an
    // earlier end.
    CallResult endDocument(DocumentType kind);
    CallResult endRegistration(const std::string& inn, const std::string& regNumber);
    CallResult endReceipt(std::int64_t cashKopecks, std::int64_t cardKopecks);
    CallResult endCashIn(std::int64_t kopecks);
    CallResult endCashOut(std::int64_t kopecks);
    // Drops the open document (6); nothing of it is stored.
    CallResult cancelDocument();
    // The open document's state summary (176).
    CallResult queryOpenDocument();
    // Prints the open registration as its end would, changing nothing (32).
    CallResult previewRegistration(const std::string& inn, const std::string& regNumber);

    // The totals (54 to 57): the shift's and the since-registration counter
    // blocks (406 bytes each), the archive's counter summary (238) and the
    // section totals of the shift (640: sales, purchases, sale returns,
    // purchase returns, twenty sections each).
    CallResult readShiftBlock();
    CallResult readRegistrationBlock();
    CallResult readArchiveBlock();
    CallResult readSectionTotals();

    // Runs after each request of call() has been written and before its
    // answer is awaited, with the request's command code: how a test cuts the
    // register's power in the middle of a command. The wait for the answer is
    // taken after it runs, so it may shorten the wait.
    void setRequestSentHook(std::function<void(std::uint8_t code)> hook) {
        requestSent_ = std::move(hook);
    }

    // Building blocks for tests and odd hosts: raw bytes out, one answer in.
    bool writeRaw(const Bytes& bytes);
    CallResult readAnswer();
    // Drops whatever input is waiting, after giving it quietMs to arrive.
    void drain(int quietMs);

  private:
    std::uint32_t nextId();
    CallResult begin(std::uint8_t code, const CashierLogin& login, const Bytes& beginData);
    CallResult readAnswerBy(std::int64_t deadlineMs, int waitMs);
    // Reads exactly count bytes before the deadline; false on timeout or error.
    bool readExactly(std::uint8_t* out, std::size_t count, std::int64_t deadlineMs, int waitMs,
                     CallResult& result);

    platform::UniqueFd fd_;
    int timeoutMs_ = 0;
    std::function<void(std::uint8_t)> requestSent_;
    // Starts at random, so that a program started after another one timed
    // out does not reuse that one's identifiers.
    std::uint32_t lastId_;
};

}  // namespace frhost
