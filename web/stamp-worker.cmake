# Writes the site's service worker, SITE/sw.js: kFiles, every file of FILES
# (a comma-separated list of names in SITE) with the SHA-256 of its bytes,
# and kVersion, a hash of that list, before the worker's code from WORKER.
#   cmake -DSITE=folder -DWORKER=web/sw.js -DFILES=a.html,b.js -P stamp-worker.cmake
foreach(name SITE WORKER FILES)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "stamp-worker.cmake needs -D${name}=...")
  endif()
endforeach()
string(REPLACE "," ";" files "${FILES}")
set(entries "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND entries "  '${file}': '${hash}',\n")
endforeach()
string(SHA256 version "${entries}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${WORKER}" code)
file(WRITE "${SITE}/sw.js"
  "'use strict';\n"
  "// This version of the site, made by the build (web/stamp-worker.cmake).\n"
  "const kVersion = '${version}';\n"
  "const kFiles = {\n${entries}};\n\n${code}")
