# The program's byte path compiled from a profile of itself (GCC's profile feedback): a build of
# the byte-path units that counts its branches (vz_byte_path_counting) runs the throughput
# benchmark's streams on a headless window under Wine (vz_byte_path_trainer), and the units the
# program links (vz_byte_path_profiled) are compiled again from what it counted. The profile
# changes only how the compiler lays out and inlines the code, never what it does.
#
# Every unit is compiled through a wrapper that includes it by its absolute path: the compiler
# checks a profile against the file names its functions were read from, and the counting and
# profiled wrappers name the same file. vzcore keeps its own plain build of these units for the
# tests and every other program; the program links the profiled objects ahead of the libraries,
# so that the library's copies are never pulled in.
#
# vz_link_profiled_byte_path(target): links target with the profiled byte path.

set(VZ_PROFILE_ROOT ${CMAKE_BINARY_DIR}/byte_path_profile)
set(VZ_PROFILE_COUNTS ${VZ_PROFILE_ROOT}/counts)
set(VZ_PROFILE_DATA ${VZ_PROFILE_ROOT}/data)
set(VZ_PROFILE_STAMP ${VZ_PROFILE_ROOT}/profile.stamp)

set(counting_sources)
set(profiled_sources)
foreach(src ${VZ_BYTE_PATH_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  foreach(kind counting profiled)
    set(wrapper ${VZ_PROFILE_ROOT}/${kind}/${rel})
    set(text "#include \"${src}\"\n")
    if(EXISTS ${wrapper})
      file(READ ${wrapper} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${wrapper} "${text}")
    endif()
    list(APPEND ${kind}_sources ${wrapper})
  endforeach()
endforeach()

# The counting build and the trainer that runs it.
add_library(vz_byte_path_counting OBJECT ${counting_sources})
target_link_libraries(vz_byte_path_counting PRIVATE vzapp)
add_dependencies(vz_byte_path_counting vz_gen)
target_compile_options(vz_byte_path_counting PRIVATE
  -O3 -fprofile-generate=${VZ_PROFILE_COUNTS} -fprofile-update=single)

add_executable(vz_byte_path_trainer ${CMAKE_SOURCE_DIR}/tools/byte_path_train.cpp)
target_include_directories(vz_byte_path_trainer PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vz_byte_path_trainer PRIVATE vz_byte_path_counting vzapp)
target_link_options(vz_byte_path_trainer PRIVATE -fprofile-generate)

# The streams it runs: the benchmark's own, made from fixed seeds.
set(VZ_PROFILE_STREAMS)
foreach(stream mixed plain cursor utf8 region scrolls)
  set(out ${VZ_PROFILE_ROOT}/streams/stream-${stream})
  add_custom_command(OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/throughput_streams.py ${stream} 2 ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/bench/throughput_streams.py
    COMMENT "Making the ${stream} stream for the byte path's profile"
    VERBATIM)
  list(APPEND VZ_PROFILE_STREAMS ${out})
endforeach()

file(RELATIVE_PATH counting_objects ${CMAKE_BINARY_DIR}
  ${CMAKE_BINARY_DIR}/CMakeFiles/vz_byte_path_counting.dir/byte_path_profile/counting)
file(RELATIVE_PATH profiled_objects ${CMAKE_BINARY_DIR}
  ${CMAKE_BINARY_DIR}/CMakeFiles/vz_byte_path_profiled.dir/byte_path_profile/profiled)
add_custom_command(OUTPUT ${VZ_PROFILE_STAMP}
  COMMAND ${CMAKE_COMMAND}
    -DWINE_RUN=${CMAKE_SOURCE_DIR}/scripts/wine-run
    -DTRAINER=$<TARGET_FILE:vz_byte_path_trainer>
    "-DSTREAMS=$<JOIN:${VZ_PROFILE_STREAMS},|>"
    -DCOUNTS=${VZ_PROFILE_COUNTS} -DDATA=${VZ_PROFILE_DATA} -DSTAMP=${VZ_PROFILE_STAMP}
    -DBINARY_DIR=${CMAKE_BINARY_DIR}
    -DCOUNTING_OBJECTS=${counting_objects} -DPROFILED_OBJECTS=${profiled_objects}
    -P ${CMAKE_SOURCE_DIR}/cmake/byte_path_profile_train.cmake
  DEPENDS vz_byte_path_trainer ${VZ_PROFILE_STREAMS} ${CMAKE_SOURCE_DIR}/cmake/byte_path_profile_train.cmake
  COMMENT "Profiling the byte path on the benchmark's streams under Wine"
  VERBATIM)
add_custom_target(vz_byte_path_profile DEPENDS ${VZ_PROFILE_STAMP})

# The units the program links, compiled from the profile. Code the streams never reached is
# compiled as it would be without a profile.
add_library(vz_byte_path_profiled OBJECT ${profiled_sources})
target_link_libraries(vz_byte_path_profiled PRIVATE vzapp)
add_dependencies(vz_byte_path_profiled vz_gen vz_byte_path_profile)
target_compile_options(vz_byte_path_profiled PRIVATE
  -O3 -fprofile-use=${VZ_PROFILE_DATA} -fprofile-partial-training -Wno-missing-profile
  -Wno-error=coverage-mismatch)
set_source_files_properties(${profiled_sources} PROPERTIES OBJECT_DEPENDS ${VZ_PROFILE_STAMP})

function(vz_link_profiled_byte_path target)
  target_link_libraries(${target} PRIVATE vz_byte_path_profiled)
endfunction()
