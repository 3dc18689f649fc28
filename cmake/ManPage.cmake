# cmake -DSOURCE=page.6 -DOUTPUT=page.6nux -DSECTION=6nux -P ManPage.cmake
# Copies a man page, its title line (.TH) naming the section it is installed
# under.
file(READ "${SOURCE}" page)
string(REGEX REPLACE "(^|\n)\\.TH ([^ \n]+) [^ \n]+" "\\1.TH \\2 ${SECTION}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
