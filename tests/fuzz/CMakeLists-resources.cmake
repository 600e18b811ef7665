# The resource readers (platform/core/resource_reader.cpp); included from
# tests/fuzz/CMakeLists.txt when FW_FUZZ is on. The embedded resources only
# satisfy the reader's reference to them; the fuzzer never reads them.
fw_add_fuzzer(fuzz_resources ${CMAKE_CURRENT_LIST_DIR}/fuzz_resources.cpp
              ${PROJECT_SOURCE_DIR}/platform/core/resource_reader.cpp)
target_link_libraries(fuzz_resources PRIVATE fw_resources_data)
