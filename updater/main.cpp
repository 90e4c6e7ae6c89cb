// fw_updater: receives firmware images on the updater's serial line, checks
// their signature and writes them into the flash partitions.

#include "updater/imageupdater.h"
#include "updater/log.h"
#include "updater/serialline.h"
#include "updater/signature.h"
#include "updater/updaterboard.h"
#include "updater/updaterconfig.h"
#include "updater/updaterlink.h"

#include <csignal>

#if UPDATER_SIM_BUILD
#include "updater/sim/simulatedboard.h"
#endif

int main(int argc, char** argv) {
    if (updater::UpdaterLink::wantsHelp(argc, argv)) {
        updater::logText(updater::UpdaterLink::usageText());
        return 0;
    }
    // A log reader that goes away must not take the updater with it.
    std::signal(SIGPIPE, SIG_IGN);
    if (!updater::initSignatureCheck()) {
        updater::logSystemError("libsodium initialisation failed");
        return 1;
    }
    const updater::PublicKey key = UPDATER_PUBLIC_KEY_BYTES;
#if UPDATER_SIM_BUILD
    // The simulated board in the working directory, the board root.
    updater::SimulatedBoard board;
#else
    updater::DeviceBoard board;
#endif
    updater::SerialLine line(board);
    updater::ImageUpdater images(board, key);
    updater::UpdaterLink link(line, images, board, updater::UpdaterLink::modelNameFrom(argc, argv));
    // The line is opened at once, so the log shows at start whether it is there.
    line.ensureOpen();
    link.run();
}
