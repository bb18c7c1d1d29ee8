# cmake -DARCHIVE=libicudata.a -DAR=ar -DOBJCOPY=objcopy -DICUPKG=icupkg
#       -DGENCCODE=genccode -DICU_MAJOR=72 -DDATA_ITEMS="cnvalias.icu;..." -DOUTPUT=icudt72_dat.c -P SmallIcuData.cmake
#
# Writes OUTPUT, a C file defining ICU's data entry point (icudt<major>_dat)
# with only DATA_ITEMS of the system's full data package: Debian ships the data
# only inside libicudata (no .dat file), so the package is taken out of the
# archive's one object, cut down with icupkg and turned into C with genccode.
get_filename_component(work "${OUTPUT}" DIRECTORY)
set(work "${work}/work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/items" "${work}/small")
set(name icudt${ICU_MAJOR}l)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${work}" RESULT_VARIABLE result ERROR_VARIABLE error
    OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${error}")
  endif()
endfunction()

run(${AR} x "${ARCHIVE}" ${name}_dat.o)
run(${OBJCOPY} -O binary -j .rodata ${name}_dat.o ${name}.dat)
string(REPLACE ";" "\n" listing "${DATA_ITEMS}")
file(WRITE "${work}/items.txt" "${listing}\n")
foreach(item IN LISTS DATA_ITEMS)
  run(${ICUPKG} -x ${item} -d items ${name}.dat)
endforeach()
# The items keep the package's own name as their prefix (icudt72l/...), which
# ICU looks them up by; only the entry point's name differs.
run(${ICUPKG} -tl -s items -a items.txt new small/${name}.dat)
run(${GENCCODE} -q --skip-dll-export -d small small/${name}.dat)
file(READ "${work}/small/${name}_dat.c" code)
string(REPLACE "${name}_dat" "icudt${ICU_MAJOR}_dat" code "${code}")
file(WRITE "${OUTPUT}" "${code}")
