# SDL for the window, loaded when the window first calls it instead of at
# every start of the program.
#
# Debian's SDL library pulls in some fifty others (X11, Wayland, PulseAudio,
# their codecs ...); mapping and relocating them took most of the 10 ms that
# any start of the program cost, the headless host's runs included, which
# never open a window. With this on, the program does not list SDL among the
# libraries it needs: it holds a small entry point of its own for each
# function that the SDL library exports, and the first call of one loads the
# library (by its soname, as the dynamic loader would) and binds that entry
# to the library's function (src/host/sdl_on_demand.cpp). The headers, and
# what is called, stay SDL's own.
#
# The entry points are x86-64 code; elsewhere SDL is linked as before.
#
# Sets MORVEK_SDL_LINK (what the host library links for SDL) and
# MORVEK_SDL_PACKAGE_DEPENDS (the Debian package's dependency that the
# package's library scan can no longer see, empty when it can).
option(MORVEK_SDL_ON_DEMAND "Load SDL when the window first needs it, not at every start (x86-64 Linux)" ON)

set(MORVEK_SDL_LINK PkgConfig::SDL2)
set(MORVEK_SDL_PACKAGE_DEPENDS "")
set(MORVEK_SDL_STUBS "")

function(morvek_sdl_library out)
  foreach(lib ${SDL2_LINK_LIBRARIES})
    if(lib MATCHES "libSDL2[^/]*\\.so")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

if(MORVEK_SDL_ON_DEMAND AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
   AND CMAKE_NM AND CMAKE_OBJDUMP)
  morvek_sdl_library(sdl_library)
  set(sdl_exports "")
  set(sdl_soname "")
  if(sdl_library)
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${sdl_library} OUTPUT_VARIABLE sdl_exports
                    RESULT_VARIABLE nm_result ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${sdl_library} OUTPUT_VARIABLE sdl_dynamic
                    RESULT_VARIABLE objdump_result ERROR_QUIET)
    if(nm_result EQUAL 0 AND objdump_result EQUAL 0 AND sdl_dynamic MATCHES "SONAME +([^ \n]+)")
      set(sdl_soname ${CMAKE_MATCH_1})
    endif()
  endif()
  # The functions: lines "ADDRESS T SDL_Name".
  string(REGEX MATCHALL "[0-9a-f]+ [Tt] SDL_[A-Za-z0-9_]+" sdl_functions "${sdl_exports}")
  list(TRANSFORM sdl_functions REPLACE "^[0-9a-f]+ [Tt] " "")
  list(REMOVE_DUPLICATES sdl_functions)
  list(LENGTH sdl_functions sdl_count)
  if(sdl_soname AND sdl_count GREATER 0)
    set(names "")
    set(entries "")
    set(first_calls "")
    set(slots "")
    set(index 0)
    foreach(name ${sdl_functions})
      math(EXPR offset "${index} * 8")
      string(APPEND names "    \"${name}\",\n")
      string(APPEND entries
        "  .globl ${name}\n  .type ${name}, @function\n  .p2align 3\n${name}:\n"
        "  jmp *morvek_sdl_slots+${offset}(%rip)\n  .size ${name}, .-${name}\n")
      string(APPEND first_calls
        "  .p2align 3\n.Lmorvek_sdl_first_${index}:\n  movl $${index}, %r11d\n  jmp morvek_sdl_first\n")
      string(APPEND slots "  .quad .Lmorvek_sdl_first_${index}\n")
      math(EXPR index "${index} + 1")
    endforeach()
    set(MORVEK_SDL_STUBS ${CMAKE_BINARY_DIR}/generated/sdl_entries.cpp)
    file(CONFIGURE OUTPUT ${MORVEK_SDL_STUBS} @ONLY CONTENT [[
// Made by cmake/sdl_on_demand.cmake from the exports of @sdl_library@.
//
// Each SDL function has an entry point here that jumps through its slot.
// A slot starts at the function's first call: it hands the function's
// number to morvek_sdl_first, which keeps the caller's argument registers,
// has morvek_sdl_bind (src/host/sdl_on_demand.cpp) find the library's
// function and fill the slot, and jumps to the function with the registers
// as the caller left them. Later calls jump straight through the slot.
extern "C" {
extern const char* const morvek_sdl_names[] = {
@names@};
extern const unsigned morvek_sdl_count = @sdl_count@;
}

asm(R"(
  .text
@entries@
@first_calls@
  .p2align 4
  .type morvek_sdl_first, @function
morvek_sdl_first:
  pushq %rbp
  movq %rsp, %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  pushq %r11
  subq $128, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movl %r11d, %edi
  call morvek_sdl_bind@PLT
  movq %rax, %r10
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $128, %rsp
  popq %r11
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %rbp
  jmp *%r10
  .size morvek_sdl_first, .-morvek_sdl_first

  .data
  .p2align 3
  .globl morvek_sdl_slots
  .hidden morvek_sdl_slots
morvek_sdl_slots:
@slots@
  .text
)");
]])
    add_library(morvek_sdl_headers INTERFACE)
    target_include_directories(morvek_sdl_headers INTERFACE ${SDL2_INCLUDE_DIRS})
    target_compile_options(morvek_sdl_headers INTERFACE ${SDL2_CFLAGS_OTHER})
    target_link_libraries(morvek_sdl_headers INTERFACE ${CMAKE_DL_LIBS})
    set(MORVEK_SDL_LINK morvek_sdl_headers)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/host/sdl_on_demand.cpp PROPERTIES
      COMPILE_DEFINITIONS MORVEK_SDL_SONAME="${sdl_soname}")
    # The Debian package of the library: its soname with the dots of the
    # version made dashes (libSDL2-2.0.so.0 is in libsdl2-2.0-0), at least the
    # version built against.
    string(REGEX REPLACE "\\.so\\." "-" sdl_package ${sdl_soname})
    string(TOLOWER ${sdl_package} sdl_package)
    set(MORVEK_SDL_PACKAGE_DEPENDS "${sdl_package} (>= ${SDL2_VERSION})")
    message(STATUS "SDL is loaded on demand: ${sdl_count} functions of ${sdl_soname}")
  else()
    message(STATUS "SDL is linked: its exports could not be read from '${sdl_library}'")
  endif()
endif()
