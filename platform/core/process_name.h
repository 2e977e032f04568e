// What the process knows of its own executable, without the class library:
// the layers below it name themselves on standard error by the same name.
#pragma once

#include <string>

// The executable's path ("" when unknown).
std::string ProcessExecutablePath();
// The executable's file name without folder and last extension (else that
// of the name the process was started by); the same for the whole process.
const char* ProcessName();
