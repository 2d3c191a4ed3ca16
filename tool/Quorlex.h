#pragma once

// Runs the command line quorlex [in] [out]: decodes in into out, tracing to "debug.log" and
// reporting every failure there and on the console, running out of memory included; returns the
// exit status, 0 on every path; an allocation failure never escapes it.
int RunQuorlex(int argc, const char* const* argv);
