# Under Wine every test needs the build's own prefix ready: the first test creates it with
# wineboot, and the last one ends that prefix's wineserver, so nothing outlives the run.

set(QUORLEX_TEST_FIXTURES "")
if(NOT QUORLEX_WINE_PREFIX)
  return()
endif()

set(quorlexWineEnv "WINEPREFIX=${QUORLEX_WINE_PREFIX}" "WINEARCH=${QUORLEX_WINE_ARCH}" WINEDEBUG=-all)
add_test(NAME wine_prefix_start COMMAND env ${quorlexWineEnv} wineboot -i)
# wineserver -k fails when the server has already gone, which is as good.
add_test(NAME wine_prefix_stop COMMAND env ${quorlexWineEnv} sh -c "wineserver -k || true")
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix)
set(QUORLEX_TEST_FIXTURES wine_prefix)
