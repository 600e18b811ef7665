# The encoder's readers, built from source into each fuzzer so that they carry
# its coverage instrumentation.
fw_add_fuzzer(fuzz_tga fuzz_tga.cpp ${PROJECT_SOURCE_DIR}/encoder/tga.cpp ${PROJECT_SOURCE_DIR}/encoder/file_bytes.cpp)
target_include_directories(fuzz_tga SYSTEM PRIVATE /usr/include/stb)
fw_add_fuzzer(fuzz_wav fuzz_wav.cpp ${PROJECT_SOURCE_DIR}/encoder/wav.cpp ${PROJECT_SOURCE_DIR}/encoder/file_bytes.cpp)
fw_add_fuzzer(fuzz_roq fuzz_roq.cpp ${PROJECT_SOURCE_DIR}/encoder/roq_decoder.cpp)
