# Copies the script IN to OUT without its comments (whole lines, and those
# after two spaces), its indenting and its empty lines, which are for its
# reader, not for the browser: the player is loaded by pages that are not
# ours, and its weight is theirs.
#   cmake -DIN=web/nux-player.js -DOUT=site/nux-player.js -P strip-comments.cmake
file(READ "${IN}" code)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" code "\n${code}")
string(REGEX REPLACE "\n[ ]+" "\n" code "${code}")
string(REGEX REPLACE "  // [^\n]*" "" code "${code}")
string(REGEX REPLACE "\n\n+" "\n" code "${code}")
string(REGEX REPLACE "^\n" "" code "${code}")
file(WRITE "${OUT}" "${code}")
