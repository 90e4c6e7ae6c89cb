#pragma once

class CoreWorker;

// The order in which the register comes up after power-on, before the host
// link starts: status, reference tables, EEPROM data, the SD card and its
// archive with the internal storage and the shift state, then the welcome
// receipt. Runs once, on the main thread, before any command is served.
namespace StartUp {

void run(CoreWorker& core);

// The archive steps of the start-up alone: mounts the card, accepts or
// creates the archive, rebuilds and catches up the internal storage, fills
// the status from the archive and gives the archive to the core worker
// (none when there is no card or the archive is refused).
void prepareArchive(CoreWorker& core);

}  // namespace StartUp
