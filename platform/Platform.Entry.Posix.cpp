/*
 * Passes the process entry to the program's ProgramMain and returns its result.
 */
#include "Platform.Entry.h"

int main() { return ProgramMain(); }
