// The queries and the printing: commands that need no login but the
// serial number's.

#include "codec/commandcode.h"
#include "codec/cp866.h"
#include "codec/printabletext.h"
#include "codec/statuscode.h"
#include "tools/frhost/clicommands.h"

#include <memory>

namespace frhost::cli {

// A command without arguments whose answer decode reads.
Define query(std::uint8_t code, Decoder decode) {
    return [code, decode](CLI::App&) -> Run {
        return [code, decode](Session& session) -> int {
            if (int rc = session.connect())
                return rc;
            return session.show(session.client().call(code), decode);
        };
    };
}

Run defineResend(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().resend(), rawFields);
    };
}

Run defineTag(CLI::App& command) {
    auto tag = std::make_shared<unsigned>(0);
    numberArgument(command, "NUMBER", *tag, "the tag number (0-65535)", 0, 0xFFFF)->required();
    return [tag](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        Bytes data;
        le::append16(data, static_cast<std::uint16_t>(*tag));
        return session.show(session.client().call(CommandCode::kRegistrationTag, 0, data),
                            decodeRegistrationTag);
    };
}

Run defineRegistration(CLI::App&) {
    return [](Session& session) -> int {
        return session.run(
            [](RegisterOperations& operations) { operations.readRegistrationTags(); });
    };
}

Run defineSetSerial(CLI::App& command) {
    struct Args {
        std::string digits;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    argument(command, "DIGITS", args->digits, "the serial number: 10 digits")->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        // The register keeps the number for good: a wrong one is refused
        // here rather than stored.
        const std::string& digits = args->digits;
        if (digits.size() != 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return session.usage("DIGITS is a serial number of 10 digits, not \"" + digits + "\"");
        }
        if (int rc = session.connect())
            return rc;
        Bytes request;
        request.push_back(static_cast<std::uint8_t>(args->login.number));
        le::append32(request, args->login.password);
        request.insert(request.end(), digits.begin(), digits.end());
        return session.done(session.client().call(CommandCode::kSetSerialNumber, 0, request));
    };
}

// The printer check (192) and then the sensors as the status flags keep
// them (0x30): the check's answer has no room for the near-end sensor.
Run definePrinterStatus(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        const CallResult check = session.client().call(CommandCode::kPrinterStatus);
        if (!check.ok())
            return session.callFailure(check);
        const CallResult status = session.client().call(CommandCode::kRegisterStatus);
        if (!status.ok())
            return session.callFailure(status);
        Fields fields = session.refusalFields(check.answer);
        if (check.answer.status == StatusCode::kOk) {
            // The message of a success says nothing.
            fields.erase(fields.end() - 1);
        }
        const std::optional<std::uint16_t> flags = status.answer.status == StatusCode::kOk
                                                       ? statusFlags(status.answer.data)
                                                       : std::nullopt;
        if (flags) {
            const Fields sensors = printerSensors(*flags);
            fields.insert(fields.end(), sensors.begin(), sensors.end());
        } else if (status.answer.status != StatusCode::kOk) {
            session.err() << "fr_host: the paper sensors are not known: the status query "
                             "answered status "
                          << int(status.answer.status) << ": " << statusText(status.answer.status)
                          << "\n";
        } else {
            session.err() << "fr_host: status answer of unexpected shape: "
                          << toHex(status.answer.data) << "\n";
            return kExitBadFrame;
        }
        session.print(fields);
        if (check.answer.status != StatusCode::kOk) {
            session.reportRefusal(check.answer);
            return kExitRefused;
        }
        return kExitOk;
    };
}

Run defineCut(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.done(session.client().call(CommandCode::kCutPaper));
    };
}

Run definePrintRaw(CLI::App& command) {
    auto hex = std::make_shared<std::string>();
    argument(command, "HEX", *hex, "the bytes as hex digits, e.g. 1B64 03")->required();
    return [hex](Session& session) -> int {
        Bytes data;
        if (!fromHex(*hex, data) || data.empty()) {
            return session.usage("HEX takes the bytes as an even number of hex digits");
        }
        if (int rc = session.connect())
            return rc;
        return session.done(session.client().call(CommandCode::kPrintRaw, 0, data));
    };
}

Run definePrint(CLI::App& command) {
    struct Args {
        bool center = false;
        bool right = false;
        bool bold = false;
        bool inverted = false;
        bool enlarged = false;
        bool cut = false;
        unsigned font = 0;
        unsigned spacing = 0;
        std::string text;
    };
    auto args = std::make_shared<Args>();
    argument(command, "TEXT", args->text, "UTF-8 text; -- before a text that begins with -")
        ->required();
    CLI::Option* center = command.add_flag("--center", args->center, "centred");
    command.add_flag("--right", args->right, "aligned right")->excludes(center);
    command.add_flag("--bold", args->bold, "bold");
    command.add_flag("--inverted", args->inverted, "white on black");
    command.add_flag("--enlarged", args->enlarged, "double size");
    command.add_flag("--cut", args->cut, "cut the paper after the text");
    command.add_option("--font", args->font, "font 0-3")->type_name("N")->transform(numberIn(0, 3));
    command.add_option("--spacing", args->spacing, "line spacing 0-5")
        ->type_name("N")
        ->transform(numberIn(0, 5));
    return [args](Session& session) -> int {
        const std::optional<std::string> encoded = cp866::fromUtf8(args->text);
        if (!encoded) {
            return session.usage("TEXT has characters that code page 866 cannot print");
        }
        if (!isPrintableText(*encoded)) {
            return session.usage(std::string("TEXT ") + kControlBytesProblem);
        }
        const std::uint8_t alignment = args->center ? 1 : args->right ? 2 : 0;
        const std::uint8_t flags =
            static_cast<std::uint8_t>((args->bold ? 0x01 : 0) | (args->inverted ? 0x04 : 0) |
                                      (args->enlarged ? 0x08 : 0) | (args->cut ? 0x10 : 0));
        // The four style bytes, then the text in code page 866.
        Bytes request = {static_cast<std::uint8_t>(args->spacing), alignment,
                         static_cast<std::uint8_t>(args->font), flags};
        request.insert(request.end(), encoded->begin(), encoded->end());
        if (int rc = session.connect())
            return rc;
        return session.done(session.client().call(CommandCode::kPrintFormattedText, 0, request));
    };
}

Run defineRaw(CLI::App& command) {
    struct Args {
        unsigned code = 0;
        std::uint32_t id = 0;
        std::string hex;
    };
    auto args = std::make_shared<Args>();
    numberArgument(command, "CODE", args->code, "the command code, decimal or 0x hex", 0, 0xFF)
        ->required();
    numberArgument(command, "ID", args->id,
                   "the transaction identifier (32-bit; 0 or none: a fresh one)", 0, kMax32);
    argument(command, "HEX", args->hex, "the request data as hex digits");
    return [args](Session& session) -> int {
        Bytes data;
        if (!fromHex(args->hex, data)) {
            return session.usage("HEX must be an even number of hex digits");
        }
        if (int rc = session.connect())
            return rc;
        return session.show(
            session.client().call(static_cast<std::uint8_t>(args->code), args->id, data),
            rawFields);
    };
}

}  // namespace frhost::cli
