# tamsel_debian_docs(dir): writes dir/copyright (the machine-readable form of LICENSE) and
# dir/changelog.gz (a changelog entry for this version, dated with the release date), and sets
# TAMSEL_SOURCE_DATE_EPOCH to that date.

# The weekday of a date (Zeller's congruence), as a changelog date needs it.
function(tamsel_weekday year month day out)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR k "${year} % 100")
  math(EXPR j "${year} / 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${k} + ${k} / 4 + ${j} / 4 + 5 * ${j}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The seconds from 1970-01-01 to 00:00 UTC of a date (the civil-days count).
function(tamsel_epoch year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR mp "${month} - 3")
  else()
    math(EXPR mp "${month} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(tamsel_debian_docs dir)
  string(REPLACE "." ";" ymd "${TAMSEL_RELEASE_DATE}")
  list(GET ymd 0 year)
  list(GET ymd 1 month)
  list(GET ymd 2 day)
  math(EXPR month_n "${month}")
  math(EXPR day_n "${day}")
  tamsel_weekday(${year} ${month_n} ${day_n} weekday)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${month_n} - 1")
  list(GET months ${month_index} month_name)

  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  # The licence text as a copyright field: every line indented, empty lines as " .".
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" body "${license}")
  string(REGEX REPLACE "\n+$" "" body "${body}")
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  file(WRITE ${dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tamsel

Files: *
Copyright: ${year} The Tamsel Developers
License: Expat

License: Expat
 ${body}
")
  file(WRITE ${dir}/changelog
"tamsel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${TAMSEL_VER_STRING} of ${TAMSEL_RELEASE_DATE}.

 -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000
")
  # The plain changelog stays beside the compressed one, for dpkg-parsechangelog.
  execute_process(COMMAND gzip -9nkf ${dir}/changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot compress ${dir}/changelog")
  endif()
  # The packages' timestamps: the changelog entry's date (SOURCE_DATE_EPOCH), so two builds of
  # the same source make the same packages byte for byte.
  tamsel_epoch(${year} ${month_n} ${day_n} epoch)
  set(TAMSEL_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
