# pellarin_write_defaults(FILE DIR NAME...): writes the system-wide settings
# defaults that a user without a settings file of their own starts with: the
# section "DataFile" listing DIR/NAME for each NAME, in the order given.
# Used at configure time for the build tree and at install time for the
# installed tree (where the prefix is known only then). The file is rewritten
# only when its text changes.
function(pellarin_write_defaults file dir)
  set(text "; Defaults for users without a settings file of their own.\n[DataFile]\n")
  list(LENGTH ARGN count)
  string(APPEND text "MaxDataFile=${count}\n")
  set(n 0)
  foreach(name IN LISTS ARGN)
    math(EXPR n "${n} + 1")
    set(path "${dir}/${name}")
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(APPEND text "File${n}=\"${path}\"\n")
  endforeach()
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()
