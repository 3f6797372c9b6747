# Run by CPack after it staged the files and before it packs them: a package for users without
# the engine would install a client that cannot connect.
file(GLOB_RECURSE engines "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_TARN_ENGINE_NAME}"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_TARN_ENGINE_NAME}")
if(NOT engines AND NOT CPACK_TARN_TEST_PACKAGE)
  message(FATAL_ERROR "The package has no engine: configure with -DTARN_ENGINE_EXE=<sing-box 1.13.2 "
                      "${CPACK_TARN_ENGINE_NAME}> (or -DTARN_TEST_PACKAGE=ON for an installer to try out)")
endif()
