# Drops the creation date from the header of a freshly extracted template, so
# that extracting unchanged sources gives the same file.
file(READ ${TEMPLATE} text)
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"\n" "" text "${text}")
file(WRITE ${TEMPLATE} "${text}")
