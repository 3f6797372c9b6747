pragma Singleton
import QtQuick

// The one short message at the bottom of the window. Any screen calls showError(text) for errors
// and confirmations alike ("Copied", "Saved"); a new message replaces the one showing.
QtObject {
    signal requested(string text)

    function showError(text) {
        if (text)
            requested(text)
    }
}
