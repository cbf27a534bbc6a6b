# RZ_WINDOWS: the product build (MinGW-w64, static, GUI subsystem); otherwise the Linux build.
if(WIN32)
  set(RZ_WINDOWS ON)
  add_compile_definitions(RZ_WINDOWS=1 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  # One self-contained executable: no MinGW runtime DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  set(RZ_WINDOWS OFF)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
