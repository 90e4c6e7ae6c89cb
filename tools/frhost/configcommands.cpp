// The configuration commands: the tables' records, the clock and the
// settings. Each fills in the request of its operation; the reading,
// changing and writing is the operations' (tools/frhost/operations).

#include "records/cashier.h"
#include "records/discount.h"
#include "records/section.h"
#include "tools/frhost/clicommands.h"
#include "tools/frhost/operations/requests.h"

#include <memory>

namespace frhost::cli {
namespace {

// NUMBER and LOGIN, of the commands on one record of a table.
struct RecordArgs {
    unsigned number = 0;
    LoginArgs login;

    std::uint8_t recordNumber() const { return static_cast<std::uint8_t>(number); }
};

void addRecord(CLI::App& command, RecordArgs& record) {
    numberArgument(command, "NUMBER", record.number, "the record number (1-20)", 1, 20)->required();
    addLogin(command, record.login);
}

}  // namespace

Define readRecord(TableKind kind) {
    return [kind](CLI::App& command) -> Run {
        auto args = std::make_shared<RecordArgs>();
        addRecord(command, *args);
        return [args, kind](Session& session) -> int {
            return session.run([&args, kind](RegisterOperations& operations) {
                operations.readRecord(args->login.login(), kind, args->recordNumber());
            });
        };
    };
}

Run defineSetCashier(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string name;
        std::uint32_t password = 0;
        std::string rights;
        CLI::Option* nameGiven = nullptr;
        CLI::Option* passwordGiven = nullptr;
        CLI::Option* rightsGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    args->nameGiven =
        command.add_option("--name", args->name, "the cashier's name")->type_name("TEXT");
    args->passwordGiven =
        command.add_option("--new-password", args->password, "the cashier's new password (32-bit)")
            ->type_name("P")
            ->transform(numberIn(0, kMax32));
    args->rightsGiven =
        command
            .add_option("--rights", args->rights,
                        "a number, or names separated by commas: sales, shift-and-cash, "
                        "configuration, registration, returns, serial-number, goods-tables, "
                        "cashier-table, all")
            ->type_name("RIGHTS");
    return [args](Session& session) -> int {
        CashierChange change;
        change.number = args->record.recordNumber();
        std::string problem;
        if (*args->nameGiven &&
            !(change.name = recordName(args->name, Cashier::kMaxNameBytes, problem)))
            return session.usage("--name: " + problem);
        if (*args->passwordGiven)
            change.password = args->password;
        if (*args->rightsGiven && !(change.rights = parseRights(args->rights)))
            return session.usage(std::string("--rights takes ") + kRightsForm + ", not " +
                                 args->rights);
        return session.run([&args, &change](RegisterOperations& operations) {
            operations.changeCashier(args->record.login.login(), change);
        });
    };
}

Run defineSetSection(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string name;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    command.add_option("--name", args->name, "the section's name; an empty text clears it")
        ->type_name("TEXT")
        ->required();
    return [args](Session& session) -> int {
        std::string problem;
        const std::optional<std::string> name =
            recordName(args->name, Section::kMaxNameBytes, problem);
        if (!name)
            return session.usage("--name: " + problem);
        const SectionChange change{args->record.recordNumber(), *name};
        return session.run([&args, &change](RegisterOperations& operations) {
            operations.changeSection(args->record.login.login(), change);
        });
    };
}

Run defineSetDiscount(CLI::App& command) {
    struct Args {
        RecordArgs record;
        std::string kind;
        std::string value;
        std::string name;
        CLI::Option* kindGiven = nullptr;
        CLI::Option* valueGiven = nullptr;
        CLI::Option* nameGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    addRecord(command, args->record);
    args->kindGiven = command.add_option("--kind", args->kind, kDiscountKindForm)
                          ->type_name("KIND")
                          ->check(CLI::IsMember({"amount", "percent", "none"}));
    args->valueGiven =
        command.add_option("--value", args->value, "roubles or percent with up to two decimals")
            ->type_name("V");
    args->nameGiven =
        command.add_option("--name", args->name, "the discount's name")->type_name("TEXT");
    return [args](Session& session) -> int {
        DiscountChange change;
        change.number = args->record.recordNumber();
        if (*args->kindGiven)
            change.kind = discountKindFrom(args->kind);
        if (*args->valueGiven && !(change.value = parseHundredths(args->value)))
            return session.usage("--value takes a number with up to two decimals, not " +
                                 args->value);
        std::string problem;
        if (*args->nameGiven &&
            !(change.name = recordName(args->name, Discount::kMaxNameBytes, problem)))
            return session.usage("--name: " + problem);
        return session.run([&args, &change](RegisterOperations& operations) {
            operations.changeDiscount(args->record.login.login(), change);
        });
    };
}

Run defineClock(CLI::App&) {
    return [](Session& session) -> int {
        if (int rc = session.connect())
            return rc;
        return session.show(session.client().readClock(), decodeClock);
    };
}

Run defineSetClock(CLI::App& command) {
    struct Args {
        std::string time;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    argument(command, "TIME", args->time,
             "local time as \"2026-12-18 10:00:00\", or now for this computer's")
        ->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        const std::optional<std::uint32_t> seconds = clockSettingFrom(args->time);
        if (!seconds)
            return session.usage(std::string("TIME is ") + kClockSettingForm);
        return session.run([&args, at = *seconds](RegisterOperations& operations) {
            operations.setClock(args->login.login(), at);
        });
    };
}

Define settings(bool printer) {
    return [printer](CLI::App& command) -> Run {
        auto login = std::make_shared<LoginArgs>();
        addLogin(command, *login);
        return [login, printer](Session& session) -> int {
            return session.run([&login, printer](RegisterOperations& operations) {
                printer ? operations.readPrinterSettings(login->login())
                        : operations.readSettings(login->login());
            });
        };
    };
}

Run defineSetSettings(CLI::App& command) {
    struct Args {
        std::string rounding;
        LoginArgs login;
    };
    auto args = std::make_shared<Args>();
    command.add_option("--rounding", args->rounding, kRoundingForm)->type_name("MODE")->required();
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        const std::optional<std::uint8_t> mode = roundingModeFrom(args->rounding);
        if (!mode) {
            return session.usage(std::string("--rounding takes ") + kRoundingForm + ", not " +
                                 args->rounding);
        }
        return session.run([&args, mode = *mode](RegisterOperations& operations) {
            operations.changeSettings(args->login.login(), mode);
        });
    };
}

Run defineSetPrinterSettings(CLI::App& command) {
    struct Args {
        unsigned width = 0;
        std::uint32_t flags = 0;
        LoginArgs login;
        CLI::Option* widthGiven = nullptr;
        CLI::Option* flagsGiven = nullptr;
    };
    auto args = std::make_shared<Args>();
    args->widthGiven =
        command.add_option("--paper-width", args->width, "paper width in mm (1-255)")
            ->type_name("MM")
            ->transform(numberIn(1, 0xFF));
    args->flagsGiven = command.add_option("--flags", args->flags, "printer flags (32-bit)")
                           ->type_name("N")
                           ->transform(numberIn(0, kMax32));
    addLogin(command, args->login);
    return [args](Session& session) -> int {
        PrinterSettingsChange change;
        if (*args->widthGiven)
            change.paperWidthMm = static_cast<std::uint8_t>(args->width);
        if (*args->flagsGiven)
            change.flags = args->flags;
        if (change.empty())
            return session.usage("give --paper-width MM, --flags N or both");
        return session.run([&args, &change](RegisterOperations& operations) {
            operations.changePrinterSettings(args->login.login(), change);
        });
    };
}

}  // namespace frhost::cli
