# zlib and libjpeg: the distribution's libraries natively; for MinGW, zlib from its package and a
# static libjpeg built once per build folder from the distribution's libjpeg-turbo sources.
if(WIN32)
  # The programs carry zlib inside them (no zlib1.dll beside them); a build folder that found the
  # import library before finds the static one now.
  set(ZLIB_USE_STATIC_LIBS ON)
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
endif()
find_package(ZLIB REQUIRED)

if(WIN32)
  set(_jpeg_prefix ${CMAKE_BINARY_DIR}/_deps/jpeg)
  if(NOT EXISTS ${_jpeg_prefix}/lib/libjpeg.a)
    message(STATUS "Building libjpeg for ${CMAKE_SYSTEM_PROCESSOR}")
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-jpeg ${CMAKE_TOOLCHAIN_FILE} ${_jpeg_prefix}
      RESULT_VARIABLE _jpeg_result)
    if(NOT _jpeg_result EQUAL 0)
      message(FATAL_ERROR "libjpeg could not be built for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  endif()
  add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
  set_target_properties(JPEG::JPEG PROPERTIES
    IMPORTED_LOCATION ${_jpeg_prefix}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${_jpeg_prefix}/include)
else()
  find_package(JPEG REQUIRED)
  find_package(benchmark QUIET)
endif()
