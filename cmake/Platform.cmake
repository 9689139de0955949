# Compiler settings shared by the three builds: native (sanitizers), win64 (tested under Wine),
# win32 (shipped).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

if(WIN32)
  # Static runtime: the programs need no MinGW DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The shipped programs load on Windows 2000 (NT 5.0) and later: the headers offer nothing newer
    # and the PE headers say so. ./test checks every import against that version's DLLs.
    add_compile_definitions(_WIN32_WINNT=0x0500 WINVER=0x0500)
    add_link_options(-Wl,--major-subsystem-version,5,--minor-subsystem-version,0
                     -Wl,--major-os-version,5,--minor-os-version,0)
  else()
    # The tested 64-bit build (and its test programs) may use Windows 7 functions.
    add_compile_definitions(_WIN32_WINNT=0x0601)
  endif()
else()
  option(VANTREL_SANITIZE "Build with AddressSanitizer and UBSan" ON)
  # The fuzz build (clang): every library with libFuzzer's coverage, AddressSanitizer and UBSan;
  # the fuzz targets (tests/fuzz) link libFuzzer itself.
  option(VANTREL_FUZZ "Build the fuzz targets, everything instrumented for libFuzzer" OFF)
  if(VANTREL_FUZZ)
    add_compile_options(-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The coverage build of the fuzz targets (scripts/fuzz-coverage): source-based coverage counts
    # of what the seeds reach, written when a target exits.
    option(VANTREL_FUZZ_COVERAGE "Instrument the fuzz build for llvm-cov" OFF)
    if(VANTREL_FUZZ_COVERAGE)
      add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
      add_link_options(-fprofile-instr-generate)
    endif()
  elseif(VANTREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  # The checking builds (sanitizers, fuzzing) check who owns what in every world after its restore
  # and its start (persistence/OwnedParts.h); the release and Windows builds leave the check out.
  if(VANTREL_FUZZ OR VANTREL_SANITIZE)
    add_compile_definitions(VANTREL_CHECK_OWNERSHIP)
  endif()
endif()
