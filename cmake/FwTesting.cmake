# fw_add_gtest(target [LABELS ...]): registers a GoogleTest executable with CTest.
# Natively each test case becomes a CTest test; in the Windows cross build the
# executable runs whole under the emulator (Wine), since listing its cases at
# build time would start Wine for every build.
function(fw_add_gtest target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set(tests ${target})
    if(ARG_LABELS)
      set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
