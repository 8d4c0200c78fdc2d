# Copies the IBM Plex Sans Arabic font files from the npm folder into the build tree and
# compiles them into the App library as the resource prefix ":/fonts". Without them the
# configure step stops and names the command that installs them.
set(HALVORA_FONT_PACKAGE "${HALVORA_NPM_DIR}/@expo-google-fonts/ibm-plex-sans-arabic")
set(HALVORA_FONT_FACES 400Regular 500Medium 600SemiBold 700Bold)
set(HALVORA_FONT_OUT "${CMAKE_BINARY_DIR}/generated/fonts")
set(HALVORA_FONT_ENTRIES "")
set(HALVORA_FONT_MISSING "")
foreach(face IN LISTS HALVORA_FONT_FACES)
  set(file "${HALVORA_FONT_PACKAGE}/${face}/IBMPlexSansArabic_${face}.ttf")
  if(EXISTS "${file}")
    configure_file("${file}" "${HALVORA_FONT_OUT}/IBMPlexSansArabic_${face}.ttf" COPYONLY)
    string(APPEND HALVORA_FONT_ENTRIES
           "    <file>IBMPlexSansArabic_${face}.ttf</file>\n")
  else()
    list(APPEND HALVORA_FONT_MISSING "${file}")
  endif()
endforeach()
if(HALVORA_FONT_MISSING)
  list(JOIN HALVORA_FONT_MISSING "\n  " missing_text)
  message(FATAL_ERROR "IBM Plex Sans Arabic is missing (the screens are laid out for it):\n  ${missing_text}\n"
                      "Install the npm packages, then configure again:\n  scripts/setup")
endif()
file(CONFIGURE OUTPUT "${HALVORA_FONT_OUT}/fonts.qrc"
     CONTENT "<RCC>\n  <qresource prefix=\"/fonts\">\n${HALVORA_FONT_ENTRIES}  </qresource>\n</RCC>\n"
     @ONLY)
set(HALVORA_FONT_QRC "${HALVORA_FONT_OUT}/fonts.qrc")
