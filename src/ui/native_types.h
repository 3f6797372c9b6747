#pragma once

// The screens' C++ types for QML, under `import Tarn.Ui.Native`: ConnectionsModel, LogModel,
// SpeedChart, ConnectRing, HaloGlow, GradientGlyph, NetworkCheck and the singleton HomeLogic. Call once,
// before the first QML file that imports the module is loaded.
namespace ui {

inline constexpr const char *kNativeModule = "Tarn.Ui.Native";

void registerNativeTypes();

} // namespace ui
