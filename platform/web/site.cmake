# The web site of the `web` preset, in build/web/site: the page, its service worker for offline use, the
# front-end (START.js + START.wasm), the stand-in game (KOR.js + KOR.wasm) and the demo folder.
#
# The demo data files come from a native build's demo folder (KOR_NATIVE_DIR, the default preset's build
# tree unless set): they are made by kortool, which this cross build cannot run. That native kortool also
# writes the web folder's CHECK.DAT, listing the two WebAssembly programs under the names the folder
# gives them (START, KOR.EXE), so that the first-run self-test passes in the browser too.
set(KOR_NATIVE_DIR "${CMAKE_SOURCE_DIR}/build/default" CACHE PATH "A native build tree with the demo folder and kortool")
set(native_demo "${KOR_NATIVE_DIR}/demo")
set(native_kortool "${KOR_NATIVE_DIR}/tools/kortool/kortool")
if(NOT EXISTS "${native_demo}/PICS.DAT" OR NOT EXISTS "${native_kortool}")
  message(FATAL_ERROR "The web build takes the demo data and kortool from a native build: build the default "
                      "preset first (or set KOR_NATIVE_DIR to a native build tree); nothing at ${KOR_NATIVE_DIR}")
endif()

set(site "${CMAKE_BINARY_DIR}/site")
set(web_dir "${CMAKE_SOURCE_DIR}/platform/web")

# What every program of the page links with: blocking waits through ASYNCIFY, the IndexedDB file system,
# the page side of the backend.
set(web_link_options
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=16MB -sTOTAL_STACK=1MB
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=addRunDependency,removeRunDependency
  --pre-js "${web_dir}/korweb.js")

foreach(program IN ITEMS start_web kor_standin_web)
  if(program STREQUAL "start_web")
    add_executable(${program} ${CMAKE_SOURCE_DIR}/app/main.cpp)
    target_link_libraries(${program} PRIVATE kor_frontend kor_platform_web kor_warnings)
    set(name START)
  else()
    add_executable(${program} ${CMAKE_SOURCE_DIR}/tools/standin/main.cpp)
    target_link_libraries(${program} PRIVATE kor_standin_game kor_platform_web kor_warnings)
    set(name KOR)
  endif()
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${site}"
                        LINK_DEPENDS "${web_dir}/korweb.js")
  target_link_options(${program} PRIVATE ${web_link_options})
endforeach()

# The data files of the native demo folder (everything but its programs and the files a run writes).
file(GLOB native_files RELATIVE "${native_demo}" "${native_demo}/*")
set(data_names)
foreach(name IN LISTS native_files)
  if(NOT name MATCHES "^(START|START-sim|KOR\\.EXE|KOR-sim\\.EXE|CHECK\\.DAT|CONFIG\\.DAT|.*\\.TMP)$" AND
     NOT IS_DIRECTORY "${native_demo}/${name}")
    list(APPEND data_names ${name})
  endif()
endforeach()
list(SORT data_names)

# demo/files.json: each file of the folder and where the page fetches it; the programs are the .wasm
# files the page loads anyway, so the browser's cache serves them.
string(REGEX MATCHALL "[0-9]+" time_parts "${KOR_DEMO_TIME}")
list(TRANSFORM time_parts REPLACE "^0+([0-9])" "\\1") # JSON numbers have no leading zeros
list(JOIN time_parts ", " time_json)
set(entries "[\"START\", \"START.wasm\"]" "[\"KOR.EXE\", \"KOR.wasm\"]" "[\"CHECK.DAT\", \"demo/CHECK.DAT\"]")
foreach(name IN LISTS data_names)
  list(APPEND entries "[\"${name}\", \"demo/${name}\"]")
endforeach()
list(JOIN entries ",\n    " entries_json)
file(WRITE "${CMAKE_BINARY_DIR}/files.json.in"
     "{\n  \"time\": [${time_json}],\n  \"files\": [\n    ${entries_json}\n  ]\n}\n")
configure_file("${CMAKE_BINARY_DIR}/files.json.in" "${site}/demo/files.json" COPYONLY)

# The folder as the browser will hold it, for kortool to list in CHECK.DAT.
set(check_dir "${CMAKE_BINARY_DIR}/check")
file(MAKE_DIRECTORY "${check_dir}")
set(copies)
set(demo_copies)
foreach(name IN LISTS data_names)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${native_demo}/${name}" "${check_dir}/${name}")
  list(APPEND demo_copies COMMAND ${CMAKE_COMMAND} -E copy "${native_demo}/${name}" "${site}/demo/${name}")
endforeach()
add_custom_target(web_demo ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${check_dir}" "${site}/demo"
  ${copies}
  ${demo_copies}
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE_DIR:start_web>/START.wasm" "${check_dir}/START"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE_DIR:kor_standin_web>/KOR.wasm" "${check_dir}/KOR.EXE"
  COMMAND "${native_kortool}" check make --time "${KOR_DEMO_TIME}" -o CHECK.DAT START KOR.EXE ${data_names}
  COMMAND ${CMAKE_COMMAND} -E copy "${check_dir}/CHECK.DAT" "${site}/demo/CHECK.DAT"
  COMMAND ${CMAKE_COMMAND} -E copy "${web_dir}/page/index.html" "${web_dir}/page/page.js" "${site}/"
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DWORKER=${web_dir}/page/sw.js -P "${web_dir}/worker.cmake"
  WORKING_DIRECTORY "${check_dir}"
  COMMENT "Laying out the web site in ${site}"
  VERBATIM)
add_dependencies(web_demo start_web kor_standin_web)
