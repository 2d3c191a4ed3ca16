# The stand-in for a suite that cannot run: it fails, giving REASON, so that the check fails too.
message(FATAL_ERROR "${REASON}")
