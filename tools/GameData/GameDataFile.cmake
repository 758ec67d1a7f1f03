# The game's data file, written into the build tree by a host program over the data-file writer; its
# art and music are made by code, so nothing binary is kept in the sources. Included after
# tools/TextShaders, whose distance-field shaders the file carries.
set(TANDREL_GAME_DATA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MakeGameData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameDataFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameArt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamePng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameFont.cpp
  ${PROJECT_SOURCE_DIR}/tools/TextShaders/DistanceFieldShaders.cpp
  ${PROJECT_SOURCE_DIR}/tests/Harness/DataFileWriter.cpp
  ${PROJECT_SOURCE_DIR}/src/Files/Support/CRC32.cpp)
set(TANDREL_GAME_DATA_HEADERS
  ${CMAKE_CURRENT_LIST_DIR}/GameDataFile.h
  ${CMAKE_CURRENT_LIST_DIR}/GameArt.h
  ${CMAKE_CURRENT_LIST_DIR}/GamePng.h
  ${CMAKE_CURRENT_LIST_DIR}/GameSound.h
  ${CMAKE_CURRENT_LIST_DIR}/GameFont.h
  ${PROJECT_SOURCE_DIR}/tools/TextShaders/DistanceFieldShaders.h
  ${TANDREL_SDF_HEADERS}
  ${TANDREL_DATA_WRITER_HEADERS}
  ${PROJECT_SOURCE_DIR}/src/game/KVCGameRows.h
  ${PROJECT_SOURCE_DIR}/src/Files/Support/CRC32.h)
# The message font: a proportional font file (fonts-dejavu-core), rendered over FreeType.
set(TANDREL_GAME_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    CACHE FILEPATH "Font file the game's message font is rendered from")
set(TANDREL_GAME_DATA_MAKER ${TANDREL_GAME_DATA_OUT}/MakeGameData)
add_custom_command(OUTPUT ${TANDREL_GAME_DATA_MAKER}
  COMMAND ${TANDREL_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}/tests -I${PROJECT_SOURCE_DIR}/src
          -I${CMAKE_CURRENT_LIST_DIR} -I${PROJECT_SOURCE_DIR}/tools/TextShaders -I${TANDREL_SDF_OUT}
          -I/usr/include/freetype2 ${TANDREL_GAME_DATA_SOURCES} -o ${TANDREL_GAME_DATA_MAKER} -lfreetype
  DEPENDS ${TANDREL_GAME_DATA_SOURCES} ${TANDREL_GAME_DATA_HEADERS}
  COMMENT "Building the game data file's maker" VERBATIM)
# Written as data.win beside the program, which runs it when started without arguments.
set(TANDREL_GAME_DATA_FILE ${CMAKE_BINARY_DIR}/src/data.win CACHE INTERNAL "The built-in game's data file")
add_custom_command(OUTPUT ${TANDREL_GAME_DATA_FILE}
  COMMAND ${TANDREL_GAME_DATA_MAKER} ${TANDREL_GAME_FONT_FILE} ${TANDREL_GAME_DATA_FILE}
  DEPENDS ${TANDREL_GAME_DATA_MAKER} ${TANDREL_GAME_FONT_FILE}
  COMMENT "Writing the built-in game's data.win beside the program" VERBATIM)
add_custom_target(tandrel_game_data ALL DEPENDS ${TANDREL_GAME_DATA_FILE})
