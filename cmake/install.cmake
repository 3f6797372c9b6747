# `cmake --install`: the program, and on Windows what a release folder needs around it.
#
# The QML module (Tarn.Ui) and the artwork under assets/ are compiled into the program as resources
# (qrc:/Tarn/Ui, :/assets), so the program alone carries them; Qt's own QML modules come from the
# system on Linux and from windeployqt on Windows. The engine is not built here: sing-box 1.13.2
# lies beside the program, where engine_paths::coreExe() looks for it.

include(GNUInstallDirs)

set(TARN_ENGINE_EXE "" CACHE FILEPATH
    "The sing-box 1.13.2 executable to install beside the program (checked with `sing-box version --name`)")
set(TARN_ENGINE_VERSION 1.13.2)

if(WIN32)
  # The installed program folder holds TarnVPN.exe, sing-box.exe, Qt's DLLs and qml/ side by side.
  set(TARN_PROGRAM_DIR .)
  set_target_properties(tarn-vpn PROPERTIES OUTPUT_NAME TarnVPN)
  set(TARN_ENGINE_NAME sing-box.exe)
else()
  set(TARN_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(TARN_ENGINE_NAME sing-box)
endif()

install(TARGETS tarn-vpn RUNTIME DESTINATION ${TARN_PROGRAM_DIR})

if(TARN_ENGINE_EXE)
  # The stand-in "connects" through a plain local proxy with no tunnel: it must never be shipped.
  if(TARGET fake-engine)
    install(CODE "
      if(EXISTS \"$<TARGET_FILE:fake-engine>\")
        file(SHA256 \"${TARN_ENGINE_EXE}\" engine_sum)
        file(SHA256 \"$<TARGET_FILE:fake-engine>\" stand_in_sum)
        if(engine_sum STREQUAL stand_in_sum)
          message(FATAL_ERROR \"${TARN_ENGINE_EXE} is the engine stand-in, not sing-box ${TARN_ENGINE_VERSION}\")
        endif()
      endif()
    ")
  endif()
  # Run only where it can run: a cross build starts a Windows engine only through an emulator (Wine).
  set(engine_runner)
  if(CMAKE_CROSSCOMPILING)
    set(engine_runner ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  if(NOT CMAKE_CROSSCOMPILING OR engine_runner)
    install(CODE "
      execute_process(COMMAND ${engine_runner} \"${TARN_ENGINE_EXE}\" version --name
                      OUTPUT_VARIABLE engine_version RESULT_VARIABLE engine_result)
      string(STRIP \"\${engine_version}\" engine_version)
      if(NOT engine_result EQUAL 0 OR NOT engine_version STREQUAL \"${TARN_ENGINE_VERSION}\")
        message(FATAL_ERROR \"${TARN_ENGINE_EXE} is not sing-box ${TARN_ENGINE_VERSION}: \${engine_version}\")
      endif()
    ")
  endif()
  install(PROGRAMS ${TARN_ENGINE_EXE} DESTINATION ${TARN_PROGRAM_DIR} RENAME ${TARN_ENGINE_NAME})
else()
  install(CODE "message(STATUS \"No engine installed: put sing-box ${TARN_ENGINE_VERSION} beside the program as ${TARN_ENGINE_NAME} (or configure with -DTARN_ENGINE_EXE=...)\")")
endif()

if(WIN32)
  # Qt's DLLs, plugins and the QML modules the screens import, beside the program.
  if(TARGET Qt6::windeployqt)
    install(CODE "
      execute_process(COMMAND \"$<TARGET_FILE:Qt6::windeployqt>\" --release --no-translations
                              --qmldir \"${PROJECT_SOURCE_DIR}/src/ui/qml\"
                              \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tarn-vpn>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    ")
  elseif(NOT CMAKE_CROSSCOMPILING) # a cross build lays the runtime out itself (windows_runtime.cmake)
    install(CODE "message(WARNING \"windeployqt not found: run it on the installed TarnVPN.exe (docs/windows.md)\")")
  endif()

  # The installer: `cpack -G NSIS` or `cpack -G WIX` in the build folder, after the build. A
  # package for users carries the engine; TARN_TEST_PACKAGE makes one without it, named so, for
  # trying the installer itself.
  option(TARN_TEST_PACKAGE "Allow an installer without the engine (named -test-setup)" OFF)
  set(CPACK_PACKAGE_NAME "Tarn VPN")
  set(CPACK_PACKAGE_VENDOR "Tarn VPN")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tarn VPN")
  set(CPACK_PACKAGE_EXECUTABLES TarnVPN "Tarn VPN")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  if(TARN_TEST_PACKAGE)
    set(CPACK_PACKAGE_FILE_NAME "TarnVPN-${PROJECT_VERSION}-win64-test-setup")
  else()
    set(CPACK_PACKAGE_FILE_NAME "TarnVPN-${PROJECT_VERSION}-win64-setup")
  endif()
  set(CPACK_TARN_TEST_PACKAGE ${TARN_TEST_PACKAGE})
  set(CPACK_TARN_ENGINE_NAME ${TARN_ENGINE_NAME})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/check_package.cmake)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/tray.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME TarnVPN.exe)
  # Per machine, under Program Files: only administrators can change the program's folder.
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # A 64-bit installer: the program is 64-bit, and a 32-bit one would see the 32-bit registry view.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_GENERATOR NSIS)
  # Fixed for the product's life: it lets a newer installer replace an older one.
  set(CPACK_WIX_UPGRADE_GUID E88D145A-57F4-41B1-9C07-55C1C840BDFA)
  set(CPACK_WIX_PRODUCT_ICON ${PROJECT_SOURCE_DIR}/assets/tray.ico)
  set(CPACK_WIX_PROGRAM_MENU_FOLDER "Tarn VPN")
  include(CPack)
endif()
