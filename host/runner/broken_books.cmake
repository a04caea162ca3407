# The runner's refusal of broken books, one case per book: each must end with a non-zero exit before the
# day starts, naming the book, the key and what is wrong. Run by CTest with RUN (the Wine runner),
# HOSTSIM, SAMPLES and OUT set.
set(cases
  "book-broken-verb.ini"
  "book-broken-verb\\.ini: \\[Day\\] Step2=fly MC0001: unknown verb \"fly\""
  "book-broken-row.ini"
  "book-broken-row\\.ini: \\[Market\\] Client2=C004:SUR:oops: 3 fields where CLIENT:CURRENCY:TAG:KIND:MARKET-TYPE:CLIENT-TYPE:CASH has 7"
  "book-broken-module-ini.ini"
  "book-broken-module-ini\\.ini: \\[Terminal\\] ModuleIni=no-such-settings\\.ini: there is no file [^\n]*no-such-settings\\.ini"
  "book-broken-pair-file.ini"
  "book-broken-pair-file\\.ini: \\[Terminal\\] EMailPairs=no-such-emails\\.txt: there is no file [^\n]*no-such-emails\\.txt\n[^\n]*: \\[Terminal\\] PositionRepoTemplates=no-such-position-templates\\.ini: there is no file [^\n]*no-such-position-templates\\.ini\n[^\n]*: \\[Terminal\\] FxRepoTemplates=no-such-fx-templates\\.ini: there is no file [^\n]*no-such-fx-templates\\.ini"
  "book-broken-market.ini"
  "book-broken-market\\.ini: \\[Market\\] Client1=C001:SUR::0:0:4:nan: CASH \"nan\" is not a finite number\n[^\n]*: \\[Market\\] Client2=C002:SUR::0:0:4:1e400: CASH \"1e400\" is not a finite number\n[^\n]*: \\[Market\\] Prices=SBER=10,GAZP=-5,LKOH=1e400: the item \"GAZP=-5\": PRICE \"-5\" is negative\n[^\n]*: \\[Market\\] Prices=SBER=10,GAZP=-5,LKOH=1e400: the item \"LKOH=1e400\": PRICE \"1e400\" is not a finite number\n"
  "book-broken-infinite-prices.ini"
  "book-broken-infinite-prices\\.ini: \\[Market\\] Prices=[^\n]*: the item \"GAZP=inf\": PRICE \"inf\" is not a finite number\n[^\n]*: \\[Market\\] Prices=[^\n]*: the item \"LKOH=1e400\": PRICE \"1e400\" is not a finite number\n[^\n]*: \\[Market\\] Prices=[^\n]*: the item \"MGNT=-inf\": PRICE \"-inf\" is not a finite number\n[^\n]*: \\[Day\\] Step2=price SBER=inf: the price of SBER \"inf\" is not a finite number\n[^\n]*: \\[Day\\] Step3=price SBER=12,GAZP=1e400: the price of GAZP \"1e400\" is not a finite number\n[^\n]*: \\[Day\\] Step4=trade [^\n]*: the price \"1e400\" is not a finite number\n"
  "book-broken-infinite-numbers.ini"
  "book-broken-infinite-numbers\\.ini: \\[Market\\] Position1=[^\n]*: BALANCE \"1e400\" is not a finite number\n[^\n]*: \\[Market\\] Security1=[^\n]*: LOT \"4294967296\" is past what 32 bits hold\n[^\n]*: \\[Market\\] Trade1=[^\n]*: AMOUNT \"inf\" is not a finite number\n[^\n]*: \\[Market\\] FxSwap1=[^\n]*: BASEPRICE \"inf\" is not a finite number\n[^\n]*: \\[Market\\] FxMoney1=[^\n]*: BALANCE \"-inf\" is not a finite number\n[^\n]*: \\[Market\\] Discounts=[^\n]*: INITIAL-SHORT \"1e400\" is not a finite number\n[^\n]*: \\[Day\\] Step2=trade [^\n]*: the lots \"inf\" are not a finite number above 0\n"
  "book-broken-no-classes.ini"
  "book-broken-no-classes\\.ini: \\[Market\\]: no Classes [^\n]*\n[^\n]*: \\[Market\\] Forms=TQBR: the class \"TQBR\" is in no Classes or RepoClasses row\n[^\n]*: \\[Market\\] Security1=TQBR:SBER:1:10:2: the class \"TQBR\" is in no Classes or RepoClasses row\n"
  "book-broken-classes.ini"
  "book-broken-classes\\.ini: \\[Market\\] Forms=TQBR,EQDB: the class \"EQDB\" is in no Classes or RepoClasses row\n[^\n]*: \\[Market\\] Security3=SMAL:SBER:1:1:2: the class \"SMAL\" is in no Classes or RepoClasses row\n[^\n]*: \\[Market\\] FxSwap1=CETS:[^\n]*: the class \"CETS\" is in no FxClasses row\n"
  "book-broken-terminal-values.ini"
  "book-broken-terminal-values\\.ini: \\[Market\\] SmsForms=SMSX:long: the item \"SMSX:long\": TEXT-LENGTH \"long\" is not a whole number\n[^\n]*: \\[Market\\] ClientParam1=C001:zero:62:-500: KIND \"zero\" is not a whole number\n[^\n]*: \\[Market\\] GlobalLimit1=C001:0:SUR:lots: QUOTA \"lots\" is not a number\n[^\n]*: \\[Market\\] SmsForms=SMSX:long: the class \"SMSX\" is in no Classes or RepoClasses row"
  "book-broken-no-steps.ini"
  "book-broken-no-steps\\.ini: \\[Day\\]: no steps"
  "book-broken-arguments.ini"
  "book-broken-arguments\\.ini: \\[Day\\] Step2=price SBER=ten: the price of SBER \"ten\" is not a number\n[^\n]*: \\[Day\\] Step3=wait soon: the wait \"soon\" is not a whole number of seconds\n[^\n]*: \\[Day\\] Step4=price SBER=-5: the price of SBER \"-5\" is negative\n"
  "book-broken-utf8.ini"
  "book-broken-utf8\\.ini: it is saved as UTF-8, and its line 14 \"[^\"]*Цены [^\"]* вниз\" holds a character that code page 1251 does not have"
  "book-broken-no-header.ini"
  "book-broken-no-header\\.ini: line 3 \"Language=0x09\" stands before any section header, where no section holds it"
  "book-broken-utf16.ini"
  "book-broken-utf16\\.ini: it is saved as UTF-16, which the runner does not read: save it as UTF-8 or in code page 1251")
set(failed 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} book)
  list(GET cases ${j} expected)
  execute_process(COMMAND "${RUN}" "${HOSTSIM}" "Z:${SAMPLES}/${book}" "Z:${OUT}/${book}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message("${book}: FAILED, the runner played it (exit 0):\n${output}")
    set(failed 1)
  elseif(output MATCHES "Loaded ")
    message("${book}: FAILED, the module was loaded before the refusal:\n${output}")
    set(failed 1)
  elseif(NOT output MATCHES "${expected}")
    message("${book}: FAILED, exit ${result} without the expected words \"${expected}\":\n${output}")
    set(failed 1)
  else()
    message("${book}: refused (exit ${result}): ${CMAKE_MATCH_0}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a broken book was not refused as it must be")
endif()
