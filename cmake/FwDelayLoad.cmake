# fw_delay_load_library(<target> <dll>): an imported library <target> that
# stands for the system's <dll> import library, except that the DLL is loaded
# the first time one of its functions is called, not when the program starts.
# roq.exe mostly runs with no window; loading user32 and the DLLs beside it
# sets up a desktop, a window station and fonts before main, which under Wine
# takes longer than a short encode.
#
# The library is made when the build is configured: the functions come from
# the toolchain's own import library, dlltool writes the delay-load library
# and, since dlltool places its tables in the sections of ordinary imports,
# where they are merged into the tables the loader fills, they are moved to
# sections of their own. The toolchain's runtime supplies the loading helper.
function(fw_delay_load_library target dll)
  set(dir ${CMAKE_BINARY_DIR}/delayload)
  set(out ${dir}/lib${dll}_delay.a)
  find_library(FW_IMPORT_LIB_${dll} NAMES lib${dll}.a REQUIRED)
  set(import ${FW_IMPORT_LIB_${dll}})
  foreach(tool CMAKE_NM CMAKE_DLLTOOL CMAKE_OBJCOPY)
    if(NOT ${tool})
      message(FATAL_ERROR "fw_delay_load_library: ${tool} is not set")
    endif()
  endforeach()
  # Made again when the import library or this file is newer than it.
  if(NOT EXISTS ${out} OR ${import} IS_NEWER_THAN ${out} OR ${CMAKE_CURRENT_FUNCTION_LIST_FILE} IS_NEWER_THAN ${out})
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${CMAKE_NM} ${import} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    # Every function the import library names: its __imp__Name@N symbols.
    string(REGEX MATCHALL "[ \t]I __imp__[A-Za-z0-9_@?]+" entries "${symbols}")
    set(names "")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^[ \t]I __imp__" "" name "${entry}")
      list(APPEND names ${name})
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(LENGTH names count)
    if(count EQUAL 0)
      message(FATAL_ERROR "fw_delay_load_library: ${import} names no function")
    endif()
    list(JOIN names "\n" lines)
    file(WRITE ${dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${lines}\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${dir}/${dll}.def
                            --output-delaylib ${dir}/lib${dll}_raw.a
                    COMMAND_ERROR_IS_FATAL ANY)
    set(renames "")
    foreach(part 2 4 5 6 7)
      list(APPEND renames --rename-section ".idata\$${part}=.didat\$${part},alloc,load,data,contents")
    endforeach()
    execute_process(COMMAND ${CMAKE_OBJCOPY} ${renames} ${dir}/lib${dll}_raw.a ${out} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${dir}/lib${dll}_raw.a)
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${out})
endfunction()
