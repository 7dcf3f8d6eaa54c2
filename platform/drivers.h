// Installable drivers: a program opens a driver by the name it is installed under, sends
// it messages with two parameters and closes it. The names are resolved through the
// [drivers32] section of system.ini in the settings directory: the value of the key is the
// registered driver that serves the name. A key that is missing takes the built-in default
// (msvideo: the software JPEG board, msvideo_jpeg.h); a key whose value is empty, or names
// no registered driver, makes the open fail.
#pragma once

#include <cstdint>

typedef struct PlatDriver* HDRVR;

// What a registered driver does. `open` gets the open call's second parameter and gives
// the instance, or null to refuse; `message` gives 0 for success; `close` gives 0 when the
// instance is closed (it is forgotten either way).
struct PlatDriverProcs {
  void* (*open)(intptr_t open_parameter);
  intptr_t (*message)(void* instance, uint32_t message, intptr_t first, intptr_t second);
  int (*close)(void* instance);
};

// Registers (or replaces) the driver of a name; null procs remove it. Open instances keep
// the procs they were opened with.
void plat_register_driver(const char* name, const PlatDriverProcs* procs);

// Opens the driver installed under `driver_name` in `section_name` (null: "drivers32");
// null when none is installed, the installed name is unknown or the driver refuses.
HDRVR OpenDriver(const char* driver_name, const char* section_name, intptr_t open_parameter);
// The driver's answer; -1 for a handle that is not open.
intptr_t SendDriverMessage(HDRVR driver, uint32_t message, intptr_t first, intptr_t second);
// 0 when the driver refused to close (the handle stays open), non-zero when it closed.
intptr_t CloseDriver(HDRVR driver, intptr_t first, intptr_t second);
