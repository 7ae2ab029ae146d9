# cmake -DNM=<nm> -DMODULE=<module.so> -DOUTPUT=<file.rsp> -DVERSION_SCRIPT=<file.map> -P ModuleExports.cmake
# Writes the link options (a response file of the compiler driver) with which a program
# serves a module it loads: every symbol of ours the module leaves undefined is taken into
# the program (--undefined) and exported, and every definition of ours the module carries as
# a shared copy (templates, inline functions' statics, vtables) is exported too, so that the
# module binds to the program's one copy instead of keeping a second. "Ours" is every name
# in the kelvra namespace.
# A program that is itself a shared module exports everything unless told otherwise; the
# version script makes it export only those names and its own C entry points ("kelvra…").
execute_process(COMMAND "${NM}" -D --format=posix "${MODULE}" OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${table}")
set(options "")
set(exported "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ]+) ([A-Za-z])")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(type "${CMAKE_MATCH_2}")
  if(NOT name MATCHES "6kelvra")
    continue()
  endif()
  if(type STREQUAL "U")
    string(APPEND options "-Wl,--undefined=${name}\n-Wl,--export-dynamic-symbol=${name}\n")
    string(APPEND exported "    ${name};\n")
  elseif(type MATCHES "^[WVu]$")
    string(APPEND options "-Wl,--export-dynamic-symbol=${name}\n")
    string(APPEND exported "    ${name};\n")
  endif()
endforeach()
function(write_if_changed file content)
  file(WRITE "${file}.new" "${content}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()
write_if_changed("${OUTPUT}" "${options}")
write_if_changed("${VERSION_SCRIPT}" "{\n  global:\n    kelvra*;\n${exported}  local:\n    *;\n};\n")
