#include "ui/native_types.h"

#include "app_state/app_state.h"

#include "ui/connect_ring.h"
#include "ui/connections_model.h"
#include "ui/gradient_glyph.h"
#include "ui/halo_glow.h"
#include "ui/home_logic_qml.h"
#include "ui/log_model.h"
#include "ui/network_check.h"
#include "ui/speed_chart.h"

#include <QQmlEngine>

namespace ui {

void registerNativeTypes()
{
    // The types carry their QML names in their own headers (QML_ELEMENT, QML_SINGLETON); they live
    // in the core library, outside any QML module target, so they are registered here at run time.
    static const bool once = [] {
        qmlRegisterTypesAndRevisions<ConnectionsModel, LogModel, SpeedChart, ConnectRing, HaloGlow,
                                     GradientGlyph, NetworkCheck, HomeLogic>(kNativeModule, 1);
        qmlRegisterModule(kNativeModule, 1, 0);
        return true;
    }();
    Q_UNUSED(once);
}

} // namespace ui
