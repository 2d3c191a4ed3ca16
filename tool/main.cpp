/*
 * Passes the command line to RunQuorlex and exits with its result.
 */
#include "tool/Quorlex.h"

int main(int argc, char* argv[]) { return RunQuorlex(argc, argv); }
