# The screens' C++ pieces (models, painted items, home decisions), registered for QML at run time by
# ui::registerNativeTypes() under `import Tarn.Ui.Native`.
target_sources(tarn_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/connections_model.h ${CMAKE_CURRENT_LIST_DIR}/connections_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_logic.h ${CMAKE_CURRENT_LIST_DIR}/home_logic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_logic_qml.h ${CMAKE_CURRENT_LIST_DIR}/home_logic_qml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_model.h ${CMAKE_CURRENT_LIST_DIR}/log_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_check.h ${CMAKE_CURRENT_LIST_DIR}/network_check.cpp
)
