// The one application object of the process.
#include "bus_console.h"

CBusConsoleApp g_app;
