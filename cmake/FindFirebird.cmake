# Firebird 3 client library and its OO API header (Debian: firebird-dev, libfbclient2).
find_path(Firebird_INCLUDE_DIR NAMES firebird/Interface.h)
find_library(Firebird_LIBRARY NAMES fbclient)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_LIBRARY Firebird_INCLUDE_DIR)
if(Firebird_FOUND AND NOT TARGET Firebird::fbclient)
  add_library(Firebird::fbclient UNKNOWN IMPORTED)
  set_target_properties(Firebird::fbclient PROPERTIES
    IMPORTED_LOCATION "${Firebird_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
endif()

# The embedded engine loads its character sets from $(root)/intl: our private
# configuration folder gets a copy of the installed module (the engine
# refuses a link that leads out of its root).
find_path(Firebird_INTL_DIR NAMES libfbintl.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0/intl /usr/lib/firebird/3.0/intl /opt/firebird/intl)
