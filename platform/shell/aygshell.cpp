#include "shell/aygshell.h"

BOOL ShellStartUp() {
    // The handheld's shell sets up its extra controls and the program's
    // taskbar entry here; a desktop session needs neither.
    return TRUE;
}
