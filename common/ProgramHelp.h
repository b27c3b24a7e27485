#pragma once

// Each program answers "--help" and "-h" with its switches and ends, before it sets anything up or needs a display:
// asking a program how to start it must not start it.
namespace programhelp {

// True when an argument (after the program's path) is "--help" or "-h" as a whole: a switch whose value holds one
// (/name="-h") asks for nothing.
bool asked(int argc, const char* const* argv);

// Writes the text to standard output; the status the program ends with.
int print(const char* text);

} // namespace programhelp
