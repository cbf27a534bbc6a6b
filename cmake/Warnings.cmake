# Every target of the project builds warning-clean.
add_compile_options(-Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wpedantic)
if(RZ_WERROR)
  add_compile_options(-Werror)
endif()
