// The rules for outputs on what a Windows host has: the null device and the console, written in
// place and never replaced, and a named pipe that gets the report as it is written.

#include <gtest/gtest.h>
