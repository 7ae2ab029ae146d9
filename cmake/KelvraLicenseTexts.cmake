# The licence texts that ship with the program, made from Debian's own files:
#   COPYING-GPL-3.0.txt     the GNU GPL 3 (/usr/share/common-licenses/GPL-3)
#   THIRD-PARTY-NOTICES.txt the copyright files of the packages whose code or data the
#                           build contains (/usr/share/doc/<package>/copyright)
# kelvra_license_texts(<output folder>) writes both there; a missing source fails the
# configuration with the file it needs.

set(KELVRA_THIRD_PARTY_PACKAGES
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6concurrent6 libqt6svg6 libqt6multimedia6
  libqcoro6core0 libqcoro6network0 nlohmann-json3-dev libsqlite3-0 libqt6keychain1 libqrencode4 libzxing2 zlib1g
  libvterm0 libssh-4 libzip4 libicu72 fonts-manrope breeze-icon-theme)

function(kelvra_license_texts output)
  set(gpl "/usr/share/common-licenses/GPL-3")
  if(NOT EXISTS "${gpl}")
    message(FATAL_ERROR "Licence text ${gpl} not found: install the Debian package base-files")
  endif()
  configure_file("${gpl}" "${output}/COPYING-GPL-3.0.txt" COPYONLY)
  set(notices "Kelvra contains the following components. Each notice is the component's own copyright file as Debian ships it.\n")
  foreach(package IN LISTS KELVRA_THIRD_PARTY_PACKAGES)
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "Copyright file ${copyright} not found: install the Debian package ${package} (scripts/setup)")
    endif()
    file(READ "${copyright}" text)
    string(APPEND notices "\n\n==== ${package} ====\n\n${text}")
  endforeach()
  file(CONFIGURE OUTPUT "${output}/THIRD-PARTY-NOTICES.txt" CONTENT "${notices}" @ONLY)
endfunction()
