# The licence texts and the component list of the licences screen, made from what this build
# really contains.
#
# components.json (beside this file) lists every component the program may contain, with the
# link names that show a component is in the build and the Debian packages whose copyright
# files hold its notices. At the end of configuring, kelvra_record_components keeps the
# entries whose link names some product target links (tests and benchmarks do not count)
# and writes them to <out>/components.json. At build time GenerateLicenseTexts.cmake turns
# that list into COPYING-GPL-3.0.txt (Debian's GPL-3 text) and THIRD-PARTY-NOTICES.txt (the
# packages' copyright files and the common licence texts they refer to).

set(KELVRA_LICENSES_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Every library name linked by the targets below `directory`, skipping `excluded` folders.
function(_kelvra_collect_links directory excluded out)
  set(links "")
  foreach(skip IN LISTS excluded)
    cmake_path(IS_PREFIX skip "${directory}" NORMALIZE is_excluded)
    if(is_excluded)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${target} ${property})
      if(values)
        list(APPEND links ${values})
      endif()
    endforeach()
  endforeach()
  get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _kelvra_collect_links("${child}" "${excluded}" child_links)
    list(APPEND links ${child_links})
  endforeach()
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# Deferred to the end of the top-level directory, when every area has declared its links.
function(kelvra_record_components table output)
  _kelvra_collect_links("${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests;${PROJECT_SOURCE_DIR}/bench" links)
  set(names "")
  foreach(link IN LISTS links)
    # Static libraries record their private dependencies as $<LINK_ONLY:name>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    list(APPEND names "${link}")
  endforeach()
  list(REMOVE_DUPLICATES names)

  file(READ "${table}" json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  set(body "")
  foreach(index RANGE ${last})
    string(JSON entry GET "${json}" ${index})
    string(JSON pattern_count LENGTH "${entry}" links)
    math(EXPR last_pattern "${pattern_count} - 1")
    set(found FALSE)
    foreach(pattern_index RANGE ${last_pattern})
      string(JSON pattern GET "${entry}" links ${pattern_index})
      foreach(name IN LISTS names)
        if(name MATCHES "${pattern}")
          set(found TRUE)
        endif()
      endforeach()
    endforeach()
    # Appended as text: a list would split an entry at a semicolon.
    if(found AND body)
      string(APPEND body ",\n${entry}")
    elseif(found)
      set(body "${entry}")
    endif()
  endforeach()
  set(content "[\n${body}\n]\n")
  # Rewritten only when the list changes, so an unchanged build does not redo the texts.
  set(previous "")
  if(EXISTS "${output}")
    file(READ "${output}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${output}" "${content}")
  endif()
endfunction()

# Adds the licence resources (":/Licenses/…") to `target`, a library of the calling directory.
function(kelvra_add_license_resources target)
  set(out "${PROJECT_BINARY_DIR}/generated/licenses")
  file(MAKE_DIRECTORY "${out}")
  set(table "${KELVRA_LICENSES_DIR}/components.json")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  # A deferred call expands its arguments only when it runs, so the paths are written in now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
    CALL kelvra_record_components [[${table}]] [[${out}/components.json]])")

  set(texts "${out}/COPYING-GPL-3.0.txt" "${out}/THIRD-PARTY-NOTICES.txt")
  add_custom_command(
    OUTPUT ${texts}
    COMMAND "${CMAKE_COMMAND}" "-DCOMPONENTS=${out}/components.json" "-DOUTPUT=${out}"
            -P "${KELVRA_LICENSES_DIR}/GenerateLicenseTexts.cmake"
    DEPENDS "${out}/components.json" "${KELVRA_LICENSES_DIR}/GenerateLicenseTexts.cmake"
    COMMENT "Licence texts from the Debian packages this build uses"
    VERBATIM)
  # Linked as objects, so the resources register themselves in every program that links the target.
  qt_add_resources(${target} kelvra_licenses PREFIX "/Licenses" BASE "${out}"
    FILES "${out}/components.json" ${texts})
endfunction()
