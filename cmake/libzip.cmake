# Builds libzip for the target from the original tarball that the setup script fetched.
file(GLOB _libzip_tarballs "${QUENDAL_CACHE}/libzip/libzip_*.orig.tar.*")
if(NOT _libzip_tarballs)
  message(FATAL_ERROR "No libzip source in ${QUENDAL_CACHE}/libzip; run scripts/setup.sh first")
endif()
list(GET _libzip_tarballs 0 _libzip_tarball)
set(_libzip_src "${CMAKE_BINARY_DIR}/libzip-src")
if(NOT EXISTS "${_libzip_src}/CMakeLists.txt")
  file(MAKE_DIRECTORY "${_libzip_src}")
  file(ARCHIVE_EXTRACT INPUT "${_libzip_tarball}" DESTINATION "${CMAKE_BINARY_DIR}/libzip-unpack")
  file(GLOB _libzip_top "${CMAKE_BINARY_DIR}/libzip-unpack/*")
  file(REMOVE_RECURSE "${_libzip_src}")
  file(RENAME "${_libzip_top}" "${_libzip_src}")
endif()
foreach(_opt ENABLE_COMMONCRYPTO ENABLE_GNUTLS ENABLE_MBEDTLS ENABLE_OPENSSL ENABLE_WINDOWS_CRYPTO
             ENABLE_BZIP2 ENABLE_LZMA ENABLE_ZSTD BUILD_TOOLS BUILD_REGRESS BUILD_EXAMPLES BUILD_DOC
             BUILD_SHARED_LIBS LIBZIP_DO_INSTALL)
  set(${_opt} OFF CACHE BOOL "" FORCE)
endforeach()
add_subdirectory("${_libzip_src}" "${CMAKE_BINARY_DIR}/libzip-build" EXCLUDE_FROM_ALL SYSTEM)
# A static libzip must not declare its functions dllimport.
target_compile_definitions(zip INTERFACE ZIP_STATIC)
target_compile_options(zip PRIVATE ${QUENDAL_PRODUCT_OPTIONS})
