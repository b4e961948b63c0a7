# Writes kivfir's man page from its own help: help2man formats `kivfir --help`, and every
# command that the help lists under "Subcommands" (CLI11's heading) gets a section with the
# text of `kivfir COMMAND --help`. Run at build time:
#   cmake -DHELP2MAN=... -DTOOL=path/kivfir -DVERSION=1.0.0 -DOUTPUT=kivfir.1 -P make_man_page.cmake
# Reads only the tool's output; writes OUTPUT (and OUTPUT.commands, the commands' sections,
# when the help lists commands).
foreach(variable HELP2MAN TOOL VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_man_page.cmake needs -D${variable}=...")
  endif()
endforeach()

# The help of `kivfir WORDS... --help`, failing the build when the tool fails.
function(tool_help words result)
  execute_process(COMMAND "${TOOL}" ${words} --help OUTPUT_VARIABLE text RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${words}")
    message(FATAL_ERROR "${TOOL} ${shown} --help failed (${code})")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Command names of a help text: the first word of each indented line after a "Subcommands:"
# heading, up to the next line that is not indented.
function(listed_commands help result)
  string(REPLACE ";" "\\;" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(commands "")
  set(in_list FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:")
      set(in_list TRUE)
    elseif(in_list AND line MATCHES "^[ \t]+([a-z][a-z0-9-]*)")
      list(APPEND commands "${CMAKE_MATCH_1}")
    elseif(in_list AND NOT line STREQUAL "")
      set(in_list FALSE)
    endif()
  endforeach()
  set(${result} "${commands}" PARENT_SCOPE)
endfunction()

# One roff section per command and per command of a command (kivfir wsq encode), the help text
# kept as it is printed.
set(include_text "")
function(add_sections words)
  tool_help("${words}" text)
  listed_commands("${text}" commands)
  if(words)
    string(REPLACE ";" " " title "kivfir;${words}")
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(APPEND include_text ".SS \"${title}\"\n.nf\n${text}\n.fi\n")
  endif()
  foreach(command IN LISTS commands)
    if(words)
      add_sections("${words};${command}")
    else()
      add_sections("${command}")
    endif()
  endforeach()
  set(include_text "${include_text}" PARENT_SCOPE)
endfunction()
add_sections("")

set(include_option "")
if(NOT include_text STREQUAL "")
  file(WRITE "${OUTPUT}.commands" "[COMMANDS]\n${include_text}")
  set(include_option "--include=${OUTPUT}.commands")
endif()

execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr
  "--version-string=kivfir ${VERSION}"
  "--name=export fingerprint images into finger image records and back"
  ${include_option} "--output=${OUTPUT}" "${TOOL}"
  RESULT_VARIABLE code ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man failed (${code}): ${errors}")
endif()
