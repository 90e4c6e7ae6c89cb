#pragma once

class CoreWorker;

// The order in which the register comes up after power-on, before the host
// link starts: status, reference tables, EEPROM data, the SD card and its
// archive with the internal storage and the shift state, then the welcome
// receipt. Runs once, on the main thread, before any command is served.
namespace StartUp {

void run(CoreWorker& core);

}  // namespace StartUp
