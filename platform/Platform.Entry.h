#pragma once
// A program's entry: the platform's own entry point (with the component library
// initialised for the thread on Windows) calls ProgramMain, which the program defines.

int ProgramMain();
