# The terminal's process killed after two passes, SBER falling between them: each pass's status changes
# already lie in the journal's log of appends beside the terminal's program when it dies (the journal
# file itself is written whole only at shut-down, so there is none yet; the log is the module's own and
# shown by its size: a header of 32 bytes and a record of 80 for each change), and the terminal started
# again from that folder reads them back: its shut-down writes the four into the journal file. Run by
# CTest with OWN_FOLDER (the tool), TERMINAL (the terminal's folder of its own), EMULATOR, HOSTSIM,
# SAMPLES and OUT set.
set(changes
  "C001 [MC0001] spot view, client type 4: normal -> restriction (1.08)"
  "C002 [MC0001] spot view, client type 2: normal -> restriction (47.50)"
  "C001 [MC0001] spot view, client type 4: restriction (1.08) -> closing (0.43)"
  "C002 [MC0001] spot view, client type 2: restriction (47.50) -> closing (10.00)")
set(killed "Step 5: The terminal's process is killed: no shut-down\n  No journal Vantrel.dat beside the terminal's program\n  The module's log of appends Vantrel.dat.log: 352 bytes")
set(restart "No journal of an earlier run to keep\nLog of appends of an earlier run kept: 352 bytes")
set(ended "Status changes of the day (journal Vantrel.dat): 4")
foreach(change IN LISTS changes)
  string(APPEND ended "\n  ${change}")
endforeach()
set(days
  "book-journal-killed.ini" 9 "${killed}"
  "book-journal-restart.ini" 0 "${restart}\n"
  "book-journal-restart.ini" 0 "${ended}\nAfter a restart the journal holds 4 status changes, the same as before")
file(GLOB kept "${TERMINAL}/Vantrel*.dat*")
file(REMOVE "${TERMINAL}/Vantrel.dat" "${TERMINAL}/Vantrel.dat.log" ${kept})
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
# A journal the module cannot read whole at its start: what it says of it stands in the summary under
# the start-up, before the first step.
file(WRITE "${TERMINAL}/Vantrel.dat" "not a journal")
file(REMOVE "${TERMINAL}/Vantrel.dat.log")
execute_process(COMMAND "${OWN_FOLDER}" "${TERMINAL}" "${EMULATOR}" "${HOSTSIM}" "Z:${SAMPLES}/book-journal-restart.ini"
                "Z:${OUT}/book-journal-damaged" OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r" "" output "${output}")
file(WRITE "${OUT}/book-journal-damaged.txt" "${output}")
set(said "\nStart-up: accepted[^\n]*\n([^\n]*\n)*Message window: Журнал смены статусов [^\n]*Vantrel\\.dat не удалось прочитать целиком[^\n]*\n([^\n]*\n)*Step 1: ")
if(output MATCHES "${said}")
  message("book-journal-restart.ini after a damaged journal: its notice stands under the start-up")
else()
  message("book-journal-restart.ini after a damaged journal: FAILED, without the journal's notice under the start-up:\n${output}${errors}")
  set(failed 1)
endif()
if(failed)
  message(FATAL_ERROR "the status changes of the passes before the kill did not survive it, or the start said nothing of a journal it could not read")
endif()
