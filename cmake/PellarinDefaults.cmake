# pellarin_write_defaults(FILE DIR NAME...): writes the system-wide settings
# defaults that a user without a settings file of their own starts with: the
# data list naming DIR/NAME for each NAME, in the order given. Used at
# configure time for the build tree and at install time for the installed
# tree (where the prefix is known only then). The file is written by
# scripts/settingsfile.py, the one writer of settings files, and rewritten
# only when its text changes.
#
# PELLARIN_PYTHON and PELLARIN_SOURCE_DIR name the interpreter and the source
# tree; the install step sets them as the configure step found them.
function(pellarin_write_defaults file dir)
  set(paths "")
  foreach(name IN LISTS ARGN)
    list(APPEND paths "${dir}/${name}")
  endforeach()
  execute_process(
    COMMAND "${PELLARIN_PYTHON}" "${PELLARIN_SOURCE_DIR}/scripts/settingsfile.py" "${file}"
            --comment "Defaults for users without a settings file of their own." ${paths}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not write the settings defaults ${file}: ${result}")
  endif()
endfunction()
