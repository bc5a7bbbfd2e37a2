# Runs the splash generator and compares what it writes with the committed splash form.
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zelvora-make-splash failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "app/splash_form.zfm is not what app/splash/make_splash.cpp writes: run "
                      "zelvora-make-splash app/splash_form.zfm and commit the result")
endif()
