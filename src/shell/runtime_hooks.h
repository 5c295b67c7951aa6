// The calls that the layers below the shell make up through core: the error display, the
// source of the running interpreter's position, and ending and restarting the program; and the
// live records that the services work on (the key configuration of CurrentScreenState). Start-up registers them before anything else
// runs (test programs do so in their main).
#pragma once

// Registers every hook; calling it again changes nothing.
void InstallRuntimeHooks();
