/*
 * Carries out the commands for an emulated board and turns each result into text on out or err and
 * an exit code. A board that is booted here belongs to this process and stops with it, while the
 * cut and card commands reach a machine through its root directory alone. Failures pass through
 * boardFailure, which gives both the message and the code.
 */
#include "tools/simboard/machinecli.h"

#include "tools/simboard/cardimage.h"
#include "tools/simboard/clisupport.h"
#include "tools/simboard/machineboard.h"
#include "tools/simboard/simboardcli.h"

#include <chrono>
#include <thread>

namespace simboard {

int makeMachineBoard(const std::string& root, const MachineMakeOptions& options, std::ostream& out,
                     std::ostream& err) {
    std::string error;
    if (!MachineRoot::make(root, options, error)) {
        return boardFailure(err, error);
    }
    out << "made an emulated board (" << kMachineVexpress << ") in " << root << "\n";
    return kExitOk;
}

int runMachineBoard(const std::string& root, const MachineStartOptions& options, std::ostream& out,
                    std::ostream& err) {
    // Declared outside the block below so that it outlives the board, whose destructor stops the
    // machine at the block's end.
    const InterruptWatch watch;
    int code = kExitOk;
    {
        MachineBoard board(root);
        std::string error;
        out << "booting the emulated board in " << root << "\n" << std::flush;
        if (!board.start(options, error)) {
            code = boardFailure(err, error);
        } else {
            out << "ready: the register answers on " << board.hostPort() << "; updater port "
                << board.updaterPort() << " (" << board.secondsToReady() << " s)\n"
                << std::flush;
            while (!watch.interrupted() && board.isRunning()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Without an interrupt the loop ended because the machine itself stopped, for instance
            // through a cut from another process.
            if (!watch.interrupted()) {
                out << "the board's power is off\n";
            }
        }
    }
    return code;
}

int cutMachineBoardPower(const std::string& root, std::ostream& out, std::ostream& err) {
    std::string error;
    // Also false when no machine runs there, so the card is then not checked.
    if (!cutMachinePower(root, error)) {
        return boardFailure(err, error);
    }
    // The card as the cut left it: qemu writes nothing more once it is gone.
    const MachineRoot machine(root);
    // Cuts again until that fails, which means no machine is left; 100 rounds of 50 ms wait about
    // 5 s at most.
    for (int waited = 0; waited < 100; ++waited) {
        std::string gone;
        if (!cutMachinePower(root, gone)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<CardImage::Check> check = CardImage(machine.card()).check(error);
    if (!check) {
        return boardFailure(err, error);
    }
    // Findings are a result to report, not a failure, so the exit code stays kExitOk.
    out << "power cut; fsck.fat -n on the card: " << (check->clean ? "clean" : "findings") << "\n"
        << check->report;
    return kExitOk;
}

int changeMachineCard(const std::string& root, const std::string& action,
                      const std::string& directory, std::ostream& out, std::ostream& err) {
    std::string error;
    const MachineRoot machine(root);
    if (action == "export") {
        if (!CardImage(machine.card()).exportFiles(directory, error)) {
            return boardFailure(err, error);
        }
        out << "the card's files are in " << directory << "\n";
        return kExitOk;
    }
    // Only export uses directory; any other word than insert pulls the card.
    if (!setMachineCard(root, action == "insert", error)) {
        return boardFailure(err, error);
    }
    return kExitOk;
}

}  // namespace simboard
