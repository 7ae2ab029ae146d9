# Build step of the licence resources (see KelvraLicenses.cmake). Reads -DCOMPONENTS (the
# build's component list) and writes into -DOUTPUT:
#   COPYING-GPL-3.0.txt      Debian's text of the GNU GPL version 3
#   THIRD-PARTY-NOTICES.txt  for each component its Debian copyright files, then the common
#                            licence texts those files refer to
# A missing source file stops the build with the package to install.

cmake_policy(VERSION 3.25)

set(gpl "/usr/share/common-licenses/GPL-3")
if(NOT EXISTS "${gpl}")
  message(FATAL_ERROR "Licence text ${gpl} not found: install the Debian package base-files")
endif()
file(READ "${gpl}" gpl_text)
file(REAL_PATH "${gpl}" gpl_real)

file(READ "${COMPONENTS}" json)
string(JSON count LENGTH "${json}")
set(rule "================================================================")
set(notices "Third-party notices\n\nThis program contains the components below. For each, the copyright and licence notices of the Debian packages it comes from follow, then the full texts of the licences they refer to.")
set(referenced "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name GET "${json}" ${index} name)
    string(JSON license GET "${json}" ${index} license)
    string(JSON package_count LENGTH "${json}" ${index} packages)
    math(EXPR last_package "${package_count} - 1")
    foreach(package_index RANGE ${last_package})
      string(JSON package GET "${json}" ${index} packages ${package_index})
      set(copyright "/usr/share/doc/${package}/copyright")
      if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "Notices of ${name} not found at ${copyright}: install the Debian package ${package}")
      endif()
      file(READ "${copyright}" text)
      string(STRIP "${text}" text)
      string(APPEND notices "\n\n${rule}\n${name} (${license})\nDebian package ${package}\n${rule}\n\n${text}")
      string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" paths "${text}")
      list(APPEND referenced ${paths})
    endforeach()
  endforeach()
endif()

list(REMOVE_DUPLICATES referenced)
list(SORT referenced)
set(appended "")
foreach(path IN LISTS referenced)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Licence text ${path}, named by a copyright file above, not found: install the Debian package base-files")
  endif()
  file(REAL_PATH "${path}" real)
  # The GPL comes in its own file; a link and its target are one text.
  if(real STREQUAL gpl_real OR real IN_LIST appended)
    continue()
  endif()
  list(APPEND appended "${real}")
  get_filename_component(licence "${real}" NAME)
  file(READ "${real}" text)
  string(STRIP "${text}" text)
  string(APPEND notices "\n\n${rule}\n${licence} (${path})\n${rule}\n\n${text}")
endforeach()

file(WRITE "${OUTPUT}/COPYING-GPL-3.0.txt" "${gpl_text}")
file(WRITE "${OUTPUT}/THIRD-PARTY-NOTICES.txt" "${notices}\n")
