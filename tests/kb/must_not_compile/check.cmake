# Compiles one file that must not compile, and checks the compiler refused
# it for the reason its first line names ("// refused: REGEX").
file(STRINGS ${FILE} first LIMIT_COUNT 1)
string(REGEX REPLACE "^// refused: " "" expected "${first}")
set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${include_flags} ${FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${FILE} compiled, but must not")
endif()
if(NOT out MATCHES "${expected}")
  message(FATAL_ERROR "${FILE} was refused, but not for \"${expected}\":\n${out}")
endif()
