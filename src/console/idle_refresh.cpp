#include "console/idle_refresh.h"

#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/screen_buffer.h"
#include "console/status_line.h"

namespace console {

void StatusIdleUpdate() {
    auto& layer = ConsoleLayer;
    // A picture on the window stays until the host writes text.
    if (layer.GraphicsActive) return;
    // Full jump scrolling keeps its lines back while more output is waiting,
    // so a burst costs one repaint when it ends instead of one per tick.
    const bool moreWaiting = layer.Hooks.CommInputReady(0);
    if (layer.PendingScrollLines != 0) {
        if (!(JumpScrollSetting() >= 100 && moreWaiting)) {
            RedrawScreen();
        } else if (ScreenWindow().PaintDue()) {
            // Output that keeps coming without scrolling further is still shown once a
            // paint interval.
            RedrawScreen();
            ScreenWindow().UpdateWindow();
        }
    }
    StatusLineIdle();
    if (layer.CaretPending) PlaceCaret();
}

}  // namespace console
