# ISA-L, the inflater and CRC-32 of every build, as the imported target
# zq_isal. Linux uses the system's library. The Windows build uses a static
# library built once from Debian's source package (scripts/build-isal-mingw.sh)
# and kept under build/isal-mingw, so later configures and fresh build folders
# reuse it.
if(WIN32)
  set(ZQ_ISAL_MINGW_DIR "${PROJECT_SOURCE_DIR}/build/isal-mingw"
      CACHE PATH "Where the Windows build's ISA-L is built and kept")
  set(zq_isal_lib "${ZQ_ISAL_MINGW_DIR}/lib/libisal.a")
  set(zq_isal_include "${ZQ_ISAL_MINGW_DIR}/include")
  if(NOT EXISTS "${zq_isal_lib}" OR NOT EXISTS "${zq_isal_include}/isa-l/igzip_lib.h")
    message(STATUS "Building ISA-L for Windows in ${ZQ_ISAL_MINGW_DIR}")
    execute_process(
      COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-isal-mingw.sh" "${ZQ_ISAL_MINGW_DIR}"
              "${CMAKE_C_COMPILER}"
      RESULT_VARIABLE zq_isal_result)
    if(NOT zq_isal_result EQUAL 0)
      message(FATAL_ERROR "ISA-L for Windows could not be built (see the lines above)")
    endif()
  endif()
else()
  find_library(zq_isal_lib NAMES isal REQUIRED)
  find_path(zq_isal_include NAMES isa-l.h isa-l/igzip_lib.h REQUIRED)
endif()

add_library(zq_isal UNKNOWN IMPORTED)
set_target_properties(zq_isal PROPERTIES IMPORTED_LOCATION "${zq_isal_lib}"
                                         INTERFACE_INCLUDE_DIRECTORIES "${zq_isal_include}")
