# The terminal's process killed after two passes, SBER falling between them: each pass's status changes
# already lie in the journal beside the terminal's program when it dies, and the terminal started again
# from that folder reads them back (its shut-down writes them again). Run by CTest with OWN_FOLDER (the
# tool), TERMINAL (the terminal's folder of its own), EMULATOR, HOSTSIM, SAMPLES and OUT set.
set(changes
  "C001 [MC0001] spot view, client type 4: normal -> restriction (1.08)"
  "C002 [MC0001] spot view, client type 2: normal -> restriction (47.50)"
  "C001 [MC0001] spot view, client type 4: restriction (1.08) -> closing (0.43)"
  "C002 [MC0001] spot view, client type 2: restriction (47.50) -> closing (10.00)")
set(killed "Step 5: The terminal's process is killed: no shut-down\n  The journal Vantrel.dat holds 4 status changes")
set(restart "Journal of an earlier run kept: 4 status changes")
set(ended "Status changes of the day (journal Vantrel.dat): 4")
foreach(change IN LISTS changes)
  string(APPEND killed "\n    ${change}")
  string(APPEND restart "\n  ${change}")
  string(APPEND ended "\n  ${change}")
endforeach()
set(days
  "book-journal-killed.ini" 9 "${killed}"
  "book-journal-restart.ini" 0 "${restart}\n"
  "book-journal-restart.ini" 0 "${ended}\nAfter a restart the journal holds 4 status changes, the same as before")
file(REMOVE "${TERMINAL}/Vantrel.dat")
set(failed 0)
set(played "")
foreach(i RANGE 0 8 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET days ${i} book)
  list(GET days ${j} exit)
  list(GET days ${k} expected)
  # The restart plays once; its two checks read the same output.
  if(NOT book STREQUAL played)
    string(REPLACE ".ini" "" name ${book})
    execute_process(COMMAND "${OWN_FOLDER}" "${TERMINAL}" "${EMULATOR}" "${HOSTSIM}" "Z:${SAMPLES}/${book}" "Z:${OUT}/${name}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE "\r" "" output "${output}")
    file(WRITE "${OUT}/${name}.txt" "${output}")
    set(played ${book})
  endif()
  string(FIND "${output}" "${expected}" at)
  if(NOT result EQUAL exit)
    message("${book}: FAILED, exit ${result} where ${exit} was due:\n${output}${errors}")
    set(failed 1)
  elseif(at EQUAL -1)
    message("${book}: FAILED, without\n${expected}\n-- in:\n${output}")
    set(failed 1)
  else()
    message("${book}: exit ${result},\n${expected}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the status changes of the passes before the kill did not survive it")
endif()
