# cmake -DIN=FILE -DOUT=FILE -P windows-text.cmake
# The text file IN as OUT with Windows' line ends: every LF becomes CR LF
# (Notepad before Windows 10 1809 shows a file of LFs as one line).
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
