# The usual hardening of a Debian program, for every program and test of
# the build (Debian's GCC turns none of it on by itself): fortified libc
# calls, stack protector and stack clash protection, position-independent
# executables, and relocations made read-only before main (full RELRO).
# The sanitizer build turns it off: fortified calls would hide errors from
# AddressSanitizer, which checks the same accesses itself.
option(WARDROUND_HARDENING "Build with fortify, stack protector, PIE and full RELRO" ON)
if(WARDROUND_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection)
  # Fortify works only with the optimiser on; a debug build without it
  # would warn on every file.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
