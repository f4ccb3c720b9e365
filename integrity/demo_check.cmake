# CHECK.DAT for a laid-out game folder (the demo folder of the build tree).
#
# kor_demo_check(DIR <folder> TIME <local time> FILES <name>... [TARGETS <target>...] [DEPENDS <file>...])
#
# Gives every file named in FILES (names inside DIR, 8.3) the modification time TIME, read as local time
# ("1994-06-01 12:00"), and then writes DIR/CHECK.DAT listing them in that order with their lengths, DOS
# times and dates and checksums. DOS times are local: a fixed local time gives the same DOS time, and so
# the same CHECK.DAT, in every time zone, and the list is made where the folder is laid out, on the machine
# that then runs it. TARGETS are the targets that put the files into DIR; they run first. DEPENDS are the
# files whose change means that something in DIR was copied anew (their stamp files): the list is made
# again after any of them changes, and a build that changed nothing leaves it alone.
function(kor_demo_check)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DIR;TIME" "FILES;TARGETS;DEPENDS")
  if(NOT arg_DIR OR NOT arg_TIME OR NOT arg_FILES)
    message(FATAL_ERROR "kor_demo_check needs DIR, TIME and FILES")
  endif()
  add_custom_command(
    OUTPUT ${arg_DIR}/CHECK.DAT
    COMMAND kortool check make --time ${arg_TIME} -o CHECK.DAT ${arg_FILES}
    DEPENDS kortool ${arg_DEPENDS}
    WORKING_DIRECTORY ${arg_DIR}
    COMMENT "Listing the files of ${arg_DIR} in CHECK.DAT"
    VERBATIM)
  add_custom_target(demo_check ALL DEPENDS ${arg_DIR}/CHECK.DAT)
  if(arg_TARGETS)
    add_dependencies(demo_check ${arg_TARGETS})
  endif()
endfunction()
