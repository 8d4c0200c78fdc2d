# Bundles the 3D library from the npm folder into one classic script, three.min.js, that
# defines the global THREE with the add-ons in three_bundle.js, and compiles it into the App
# library under the resource prefix ":/mouth". esbuild runs at build time; the script is never
# fetched while the program runs. Without the npm packages the configure step stops and names
# the command that installs them.
set(HALVORA_THREE_ENTRY "${CMAKE_SOURCE_DIR}/clinic/assets/mouth/three_bundle.js")
set(HALVORA_ESBUILD "${HALVORA_NPM_DIR}/.bin/esbuild")
set(HALVORA_THREE_OUT "${CMAKE_BINARY_DIR}/generated/mouth")
set(HALVORA_THREE_MISSING "")
foreach(needed "${HALVORA_ESBUILD}" "${HALVORA_NPM_DIR}/three/package.json")
  if(NOT EXISTS "${needed}")
    list(APPEND HALVORA_THREE_MISSING "${needed}")
  endif()
endforeach()
if(HALVORA_THREE_MISSING)
  list(JOIN HALVORA_THREE_MISSING "\n  " missing_text)
  message(FATAL_ERROR "The 3D library or its bundler is missing (the 3D mouth view is built from them):\n"
                      "  ${missing_text}\nInstall the npm packages, then configure again:\n  scripts/setup")
endif()
file(GLOB_RECURSE HALVORA_THREE_SOURCES CONFIGURE_DEPENDS
     "${HALVORA_NPM_DIR}/three/build/*.js" "${HALVORA_NPM_DIR}/three/examples/jsm/controls/*.js")
add_custom_command(
  OUTPUT "${HALVORA_THREE_OUT}/three.min.js"
  COMMAND "${CMAKE_COMMAND}" -E env "NODE_PATH=${HALVORA_NPM_DIR}"
          "${HALVORA_ESBUILD}" "${HALVORA_THREE_ENTRY}" --bundle --format=iife --global-name=THREE
          --target=chrome102 --minify --legal-comments=eof --log-level=warning
          "--outfile=${HALVORA_THREE_OUT}/three.min.js"
  DEPENDS "${HALVORA_THREE_ENTRY}" "${HALVORA_NPM_DIR}/three/package.json" ${HALVORA_THREE_SOURCES}
  COMMENT "Bundling the 3D library into three.min.js"
  VERBATIM)
file(CONFIGURE OUTPUT "${HALVORA_THREE_OUT}/three.qrc"
     CONTENT "<RCC>\n  <qresource prefix=\"/mouth\">\n    <file>three.min.js</file>\n  </qresource>\n</RCC>\n"
     @ONLY)
set_source_files_properties("${HALVORA_THREE_OUT}/three.qrc" PROPERTIES SKIP_AUTORCC ON)
qt6_add_resources(HALVORA_THREE_RESOURCES "${HALVORA_THREE_OUT}/three.qrc")
