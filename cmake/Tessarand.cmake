# Shared build settings and helpers for Tessarand's subsystem libraries and tests.

set(TES_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)
set(TES_DATA_DIR ${CMAKE_SOURCE_DIR}/data)

add_library(tes_options INTERFACE)
target_include_directories(tes_options INTERFACE ${TES_SOURCE_ROOT})
target_compile_options(tes_options INTERFACE -Wall -Wextra)
target_compile_definitions(tes_options INTERFACE
  TES_BUILD_DATA_DIR="${TES_DATA_DIR}"
  TES_VERSION="${PROJECT_VERSION}")
if(TES_SANITIZE)
  target_compile_options(tes_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tes_options INTERFACE -fsanitize=address,undefined)
endif()
if(TES_FUZZ)
  # Instrument everything for coverage; the fuzz programs add the driver.
  # Of the undefined-behaviour checks the fuzz build leaves out those that
  # AddressSanitizer already makes (null and out-of-object access) and those
  # on every pointer step and load (alignment, pointer wrap, dynamic type):
  # their branches, each traced for coverage, cost a third of every
  # execution. The sanitizer build of the tests keeps them all.
  target_compile_options(tes_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize=alignment,null,object-size,pointer-overflow,vptr -fno-omit-frame-pointer)
  target_link_options(tes_options INTERFACE -fsanitize=address,undefined)
endif()

# tes_add_subsystem(name): one static library from every .cpp file of the
# current source folder. Subsystem libraries call each other freely, so they
# are linked into programs together as one group (see tes_link_system).
function(tes_add_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Program entry points (*_main.cpp) belong to the executables.
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(NOT sources)
    # A subsystem without code yet still gives the program group a library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/tes_${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(sources ${empty})
  endif()
  add_library(tes_${name} STATIC ${sources})
  target_link_libraries(tes_${name} PUBLIC tes_options)
endfunction()

# All subsystems of the main program, linked as one group because they call
# each other in both directions.
set(TES_SYSTEM_LIBS tes_base tes_core tes_persist tes_engine tes_midi tes_media tes_shell tes_widgets)

function(tes_link_system target)
  target_link_libraries(${target} PRIVATE
    "$<LINK_GROUP:RESCAN,${TES_SYSTEM_LIBS}>"
    tes_gen_file tes_platform tes_resources tes_options)
endfunction()

# The programs share one folder, so each finds the others beside itself.
set(TES_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
function(tes_program_output target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TES_PROGRAM_DIR})
endfunction()

# tes_add_gtest(name sources...): a GoogleTest program run by CTest in
# Qt's offscreen mode, with a private settings folder.
function(tes_add_gtest name)
  add_executable(${name} ${ARGN})
  tes_link_system(${name})
  target_link_libraries(${name} PRIVATE tes_teshelp GTest::gtest GTest::gmock tes_testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TES_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;TES_DATA_DIR=${TES_DATA_DIR}"
    TIMEOUT 600)
  # Once more on windows without Qt widgets, which must behave the same. The
  # real-display tests stay on widgets; the batch ones run windowless anyway;
  # the command-line and source checks make no windows of their own.
  if(NOT name MATCHES "^test_(xdisplay|e2e|jack|cmdline|layers)$")
    add_test(NAME ${name}_windowless COMMAND ${name})
    set_tests_properties(${name}_windowless PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TES_WINDOWLESS=1;TES_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output-windowless;TES_DATA_DIR=${TES_DATA_DIR}"
      TIMEOUT 600)
  endif()
endfunction()
