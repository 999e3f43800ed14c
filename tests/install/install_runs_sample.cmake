# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and checks that the installed deck and
# deck-explain treat the sample deck exactly as the built ones do.
#
# cmake -DBUILD_DIR=<binary dir> -DCONFIG=<config> -DPREFIX=<scratch prefix>
#       -DBINDIR=<bin dir> -DMANDIR=<man dir> -DBUILT_DECK=<built deck>
#       -DBUILT_EXPLAIN=<built deck-explain> -DSAMPLE=<sample deck> [-DEMULATOR=<emulator command>]
#       -P install_runs_sample.cmake
#
# EMULATOR, in a cross build, is the command that runs the target's programs here.

foreach(name BUILD_DIR PREFIX BINDIR MANDIR BUILT_DECK BUILT_EXPLAIN SAMPLE)
    if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
        message(FATAL_ERROR "install_runs_sample: ${name} is not set")
    endif()
endforeach()

# A fresh prefix, so that nothing left by an earlier run can stand in for a missing rule.
file(REMOVE_RECURSE "${PREFIX}")

set(config_option)
if(CONFIG)
    set(config_option --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_option}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file IN ITEMS "${PREFIX}/${BINDIR}/deck" "${PREFIX}/${MANDIR}/man1/deck.1"
                     "${PREFIX}/${BINDIR}/deck-explain" "${PREFIX}/${MANDIR}/man1/deck-explain.1")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# Each program runs under a file size limit: a looping fault then dies of SIGXFSZ and fails
# the test instead of filling the disk. Every line of the sample gives at most one 81-byte
# card, or one report line of at most 512 bytes; ulimit -f counts 512-byte blocks in a
# POSIX shell.
file(SIZE "${SAMPLE}" sample_size)
math(EXPR line_bound "${sample_size} + 3")
foreach(program IN ITEMS deck deck-explain)
    if(program STREQUAL "deck")
        set(built "${BUILT_DECK}")
        math(EXPR output_blocks "${line_bound} * 81 / 512 + 1")
    else()
        set(built "${BUILT_EXPLAIN}")
        set(output_blocks ${line_bound})
    endif()
    set(installed "${PREFIX}/${BINDIR}/${program}")
    set(bounded sh -c "ulimit -f ${output_blocks} && exec \"$@\"" sh)
    set(built_output "${PREFIX}/${program}-built.out")
    set(installed_output "${PREFIX}/${program}-installed.out")
    execute_process(COMMAND ${bounded} ${EMULATOR} "${built}" INPUT_FILE "${SAMPLE}" OUTPUT_FILE "${built_output}"
                    RESULT_VARIABLE built_status)
    execute_process(COMMAND ${bounded} ${EMULATOR} "${installed}" INPUT_FILE "${SAMPLE}" OUTPUT_FILE "${installed_output}"
                    RESULT_VARIABLE installed_status)
    if(NOT built_status EQUAL 0 OR NOT installed_status EQUAL 0)
        message(FATAL_ERROR "exit status: built ${program} ${built_status}, installed ${program} ${installed_status}")
    endif()

    file(SIZE "${installed_output}" installed_size)
    if(installed_size EQUAL 0)
        message(FATAL_ERROR "the installed ${program} wrote nothing for ${SAMPLE}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${built_output}" "${installed_output}"
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "the installed ${program}'s output differs from the built one's: "
                            "${installed_output} against ${built_output}")
    endif()
endforeach()
