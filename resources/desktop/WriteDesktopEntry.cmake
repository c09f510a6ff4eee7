# Writes the desktop entry with the installed program's full path, so that it
# starts the program wherever the prefix lies, on PATH or not.
# In: MC_ENTRY_IN, MC_ENTRY_OUT, MC_PROGRAM (absolute path).
if(MC_PROGRAM MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The program's path ${MC_PROGRAM} holds a character a desktop entry cannot carry (\", `, $ or \\); install under another prefix.")
endif()
file(READ "${MC_ENTRY_IN}" mc_entry)
# Quoted, as a path may hold blanks.
string(REPLACE "@MC_DESKTOP_EXEC@" "\"${MC_PROGRAM}\"" mc_entry "${mc_entry}")
file(WRITE "${MC_ENTRY_OUT}" "${mc_entry}")
