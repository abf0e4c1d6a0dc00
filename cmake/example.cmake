# Writes the example image, an ellipse ramp of 256 by 256, to OUTPUT.
# GRAYRAMP: the program, after its emulator where it has one.
execute_process(COMMAND ${GRAYRAMP} -ellipse 256 256 OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "grayramp failed")
endif()
message(STATUS "Wrote a 256x256 ellipse ramp to ${OUTPUT}")
