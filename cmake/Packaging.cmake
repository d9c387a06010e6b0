# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack from the install rules:
#   cpack -G DEB --config <build>/CPackConfig.cmake
# writes lattisaw_<version>_<architecture>.deb. Its library dependencies come
# from dpkg-shlibdeps (package dpkg-dev); the files go under /usr.

set(CPACK_PACKAGE_NAME lattisaw)
set(CPACK_PACKAGE_VENDOR "The Lattisaw developers")
set(CPACK_PACKAGE_CONTACT "The Lattisaw developers <${LATTISAW_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split text files into numbered parts")
# Lines of at most 80 characters (CPack does not wrap them).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Lattisaw splits text files into numbered smaller files: every n lines, after"
  "every occurrence of a text (ignoring case), or at blank lines, for one file or"
  "thousands. No byte is lost or changed, every line keeps its own line end, files"
  "that begin with a Unicode byte-order mark keep their encoding in every part,"
  "and the input files are never touched."
  "It comes as a desktop program (lattisaw, Qt 6) and as a command-line tool"
  "(lattisaw-split) on one engine.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(LATTISAW_BUILD_GUI)
  # libqt6gui6 only recommends the platform plugins, without which no window
  # opens; the translations of Qt's own texts and xdg-open (which opens the
  # samples folder) are welcome.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
