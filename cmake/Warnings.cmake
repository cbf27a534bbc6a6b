# Every target of the project builds warning-clean.
add_compile_options(-Wall -Wextra -Wnon-virtual-dtor -Wpedantic)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wshadow=local)
endif()
if(RZ_WERROR)
  add_compile_options(-Werror)
endif()
