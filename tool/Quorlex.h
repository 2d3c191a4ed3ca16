#pragma once

// Runs the command line quorlex [in] [out]: decodes in into out, tracing to "debug.log" and
// reporting every failure there and on the console; returns the exit status, 0 on every path.
int RunQuorlex(int argc, const char* const* argv);
