// The end of a test or demonstration program run under Wine.
#pragma once

// Ends the program with `code` once everything it printed is out.
//
// A program that returns from main under Wine first closes its connection to
// the Wine server and then runs the C library's exit handlers; the server
// kills a process that is still running half a second after its connection
// closed. On a busy machine the handlers can take that long, and a program
// that finished its work reads as killed (status 137). Terminating the
// process ends it at once, with its code.
//
// It ends once every thread the program has started is running: 32-bit Wine
// crashes a process (SIGSEGV, status 139) whose threads it kills while one is
// still starting, and GoogleTest starts a thread whenever a test first keeps
// per-thread state (a trace, say), which a short test ends right after. Call
// it from the program's first thread.
[[noreturn]] void EndProgram(int code);
