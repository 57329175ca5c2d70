# vorn_embed_texts(OUTPUT file.cpp NAMESPACE ns TEXTS function=path ...)
# Writes, at build time, a C++ file that defines `std::string_view ns::function()` for every
# listed text file, returning its exact bytes. The declarations live in the module's header.
set(VORN_EMBED_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_text_script.cmake")

function(vorn_embed_texts)
  cmake_parse_arguments(ARG "" "OUTPUT;NAMESPACE" "TEXTS" ${ARGN})
  set(files)
  foreach(entry ${ARG_TEXTS})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 1 path)
    list(APPEND files "${path}")
  endforeach()
  string(REPLACE ";" "|" texts "${ARG_TEXTS}")
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${ARG_OUTPUT}" "-DNAMESPACE=${ARG_NAMESPACE}"
            "-DTEXTS=${texts}" -P "${VORN_EMBED_TEXT_SCRIPT}"
    DEPENDS ${files} "${VORN_EMBED_TEXT_SCRIPT}"
    COMMENT "Embedding ${ARG_NAMESPACE} texts"
    VERBATIM)
endfunction()
