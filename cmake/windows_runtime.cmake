# A Windows cross build (scripts/test-windows) runs its programs from build/bin under Wine: the DLLs
# they import, Qt's plugins, the QML modules and a qt.conf are laid out beside them after every
# build, and `cmake --install` does the same for the installed program. windeployqt does this on
# Windows, but it does not run on Linux.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

find_program(TARN_PYTHON3 python3 REQUIRED)
set(TARN_DEPLOY ${TARN_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/windows_deploy.py --prefix ${TARN_WINDOWS_PREFIX})

set(deployed tarn-vpn fake-engine)
foreach(target tst_windows_native tst_wine_app_state engine_host)
  if(TARGET ${target})
    list(APPEND deployed ${target})
  endif()
endforeach()
set(files)
foreach(target ${deployed})
  list(APPEND files $<TARGET_FILE:${target}>)
endforeach()
add_custom_target(windows-runtime ALL
  COMMAND ${TARN_DEPLOY} --dest ${CMAKE_BINARY_DIR}/bin --with-tests ${files}
  DEPENDS ${deployed}
  COMMENT "Laying out the Windows runtime in bin/"
  VERBATIM)

install(CODE "
  execute_process(COMMAND ${TARN_PYTHON3} \"${PROJECT_SOURCE_DIR}/scripts/windows_deploy.py\"
                          --prefix \"${TARN_WINDOWS_PREFIX}\" --dest \"\${CMAKE_INSTALL_PREFIX}\"
                          \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tarn-vpn>\"
                  COMMAND_ERROR_IS_FATAL ANY)
")
