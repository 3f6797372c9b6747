# The screens' C++ pieces (models, painted items, home decisions), registered for QML at run time by
# ui::registerNativeTypes() under `import Tarn.Ui.Native`.
target_sources(tarn_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chart_points.h ${CMAKE_CURRENT_LIST_DIR}/chart_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connect_ring.h ${CMAKE_CURRENT_LIST_DIR}/connect_ring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection_index.h ${CMAKE_CURRENT_LIST_DIR}/connection_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connections_model.h ${CMAKE_CURRENT_LIST_DIR}/connections_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gradient_glyph.h ${CMAKE_CURRENT_LIST_DIR}/gradient_glyph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halo_glow.h ${CMAKE_CURRENT_LIST_DIR}/halo_glow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_logic.h ${CMAKE_CURRENT_LIST_DIR}/home_logic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_logic_qml.h ${CMAKE_CURRENT_LIST_DIR}/home_logic_qml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_model.h ${CMAKE_CURRENT_LIST_DIR}/log_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_types.h ${CMAKE_CURRENT_LIST_DIR}/native_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_check.h ${CMAKE_CURRENT_LIST_DIR}/network_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speed_chart.h ${CMAKE_CURRENT_LIST_DIR}/speed_chart.cpp
)
target_link_libraries(tarn_core PUBLIC Qt6::Quick)
